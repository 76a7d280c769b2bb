/*
 * Computes a file's digest on a background thread that trails the writer. Written publishes a byte
 * count and wakes Run, which reads up to that count through its own descriptor and then sleeps on
 * a counter. Finish publishes the final count, lets Run catch up, joins it and only then reads the
 * digest state, so that state needs no lock.
 */
#include "platform/http/FileHasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace platform::http::detail {

FileHasher::FileHasher(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: Finish gives none and the caller hashes the file itself.
    }
}

FileHasher::~FileHasher() {
    abandoned_.store(true, std::memory_order_release);
    Stop();
    if (fd_ >= 0) ::close(fd_);
}

void FileHasher::Written(std::int64_t total) {
    written_.store(total, std::memory_order_release);
    // With a step of 1 MiB, a total of 700 KiB wakes nobody and 1.2 MiB does; the rest is picked
    // up at Finish.
    if (total - woken_ >= kStep) {
        woken_ = total;
        Wake();
    }
}

std::optional<std::string> FileHasher::Finish(std::int64_t total) {
    written_.store(total, std::memory_order_release);
    Stop();
    if (failed_.load() || hashed_ != total) return std::nullopt;
    return sha_.FinishHex();
}

void FileHasher::Wake() {
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_one();
}

void FileHasher::Stop() {
    if (!thread_.joinable()) return;
    closed_.store(true, std::memory_order_release);
    Wake();
    thread_.join();
}

void FileHasher::Run() {
    std::vector<char> buffer(static_cast<std::size_t>(kStep));
    for (;;) {
        // Read before the state: a wake after this makes the wait below return at once.
        const std::uint32_t wakes = wakes_.load(std::memory_order_acquire);
        if (abandoned_.load(std::memory_order_acquire)) return;
        // closed_ is read before written_ because Finish stores them the other way round: once
        // closed_ is seen true, the count read next is final and no tail is missed.
        const bool closed = closed_.load(std::memory_order_acquire);
        const std::int64_t available = written_.load(std::memory_order_acquire);
        if (hashed_ < available) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(available - hashed_, kStep));
            const ssize_t n = ::pread(fd_, buffer.data(), want, hashed_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_.store(true);
                return;
            }
            sha_.Update(buffer.data(), static_cast<std::size_t>(n));
            hashed_ += n;
            continue;
        }
        if (closed) return;
        wakes_.wait(wakes, std::memory_order_acquire);
    }
}

}  // namespace platform::http::detail
