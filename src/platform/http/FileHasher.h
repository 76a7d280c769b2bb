#pragma once
// Internal: hashes a file on a thread of its own while another thread writes it. The writer publishes how many
// bytes the file holds; the hasher reads them back (from the page cache) up to there. Finish gives the SHA-256
// of the whole file.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "common/Digest.h"

namespace platform::http::detail {

class FileHasher {
public:
    // The writer wakes the hasher once this much more is written.
    static constexpr std::int64_t kStep = std::int64_t{1} << 20;

    // Without a readable file or a thread, Finish gives none.
    explicit FileHasher(const std::string& path);
    // Without Finish (a failed or replaced answer) the hasher stops where it is.
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // Writer: the file now holds total bytes.
    void Written(std::int64_t total);
    // Writer: the digest of the file's first total bytes once the hasher has read them; none when the file could
    // not be read back.
    std::optional<std::string> Finish(std::int64_t total);

private:
    void Wake();
    void Stop();
    void Run();

    int fd_;
    std::thread thread_;
    std::atomic<std::int64_t> written_{0};
    // The hasher sleeps on its own counter: the written count may not change when it is told to stop.
    std::atomic<std::uint32_t> wakes_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> failed_{false};
    std::int64_t woken_ = 0;   // writer's side
    std::int64_t hashed_ = 0;  // hasher's side until joined
    common::Sha256 sha_;
};

}  // namespace platform::http::detail
