#include "platform/http/ByteBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace platform::http::detail {
namespace {
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;      // below: malloc
constexpr std::size_t kMapGranule = std::size_t{1} << 20;
constexpr std::size_t kPrefaultThreshold = std::size_t{8} << 20;  // smaller tails fault in fast enough
constexpr std::size_t kPrefaultStep = std::size_t{4} << 20;
constexpr std::size_t kPrefaultThreads = 2;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace

struct ByteBuffer::Prefault {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      prefault_(std::move(other.prefault_)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        prefault_ = std::move(other.prefault_);
    }
    return *this;
}

ByteBuffer::ByteBuffer() = default;

ByteBuffer::~ByteBuffer() { Clear(); }

void ByteBuffer::Clear() {
    StopPrefault();
    if (data_) {
        if (mapped_) munmap(data_, capacity_);
        else std::free(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

bool ByteBuffer::Reserve(std::size_t capacity) { return capacity <= capacity_ || Grow(capacity); }

bool ByteBuffer::Append(const void* bytes, std::size_t count) {
    if (count == 0) return true;
    if (size_ + count > capacity_) {
        std::size_t want = capacity_ < 64 * 1024 ? 64 * 1024 : capacity_ * 2;
        if (want < size_ + count) want = size_ + count;
        if (!Grow(want)) return false;
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    return true;
}

bool ByteBuffer::Grow(std::size_t capacity) {
    if (capacity < kMapThreshold) {
        auto* p = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
        if (!p) return false;
        data_ = p;
        capacity_ = capacity;
        return true;
    }
    StopPrefault();  // it must not touch the mapping while it moves
    std::size_t bytes = RoundUp(capacity, kMapGranule);
    std::size_t from = mapped_ ? capacity_ : 0;
    if (mapped_) {
        void* p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<std::uint8_t*>(p);
    } else {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        if (size_) std::memcpy(p, data_, size_);
        std::free(data_);
        data_ = static_cast<std::uint8_t*>(p);
        mapped_ = true;
    }
    capacity_ = bytes;
    StartPrefault(std::max(from, RoundUp(size_, 4096)));
    return true;
}

void ByteBuffer::StartPrefault(std::size_t from) {
#ifdef MADV_POPULATE_WRITE
    if (from >= capacity_ || capacity_ - from < kPrefaultThreshold) return;
    prefault_ = std::make_unique<Prefault>();
    std::uint8_t* base = data_;
    std::size_t end = capacity_;
    std::atomic<bool>* stop = &prefault_->stop;
    // Populating only maps zeroed pages in; the writer may be on the same pages, which is harmless.
    // Two threads take alternate steps: one alone falls behind a fast loopback transfer.
    for (std::size_t k = 0; k < kPrefaultThreads; ++k) {
        prefault_->threads.emplace_back([base, from, end, stop, k] {
            const std::size_t stride = kPrefaultThreads * kPrefaultStep;
            for (std::size_t at = from + k * kPrefaultStep; at < end && !stop->load(std::memory_order_relaxed);
                 at += stride) {
                if (madvise(base + at, std::min(kPrefaultStep, end - at), MADV_POPULATE_WRITE) != 0) break;
            }
        });
    }
#else
    (void)from;
#endif
}

void ByteBuffer::StopPrefault() {
    if (!prefault_) return;
    prefault_->stop.store(true);
    for (auto& t : prefault_->threads) t.join();
    prefault_.reset();
}

}  // namespace platform::http::detail
