#include "platform/http/ByteBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::http::detail {
namespace {
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;  // below: malloc
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() { Clear(); }

void ByteBuffer::Clear() {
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
    std::size_t bytes = RoundUp(capacity, kHugePage);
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
#ifdef MADV_HUGEPAGE
    madvise(data_, bytes, MADV_HUGEPAGE);
#endif
    capacity_ = bytes;
    return true;
}

}  // namespace platform::http::detail
