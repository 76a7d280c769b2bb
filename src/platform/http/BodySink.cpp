#include "platform/http/BodySink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "platform/http/FileHasher.h"

namespace platform::http::detail {
namespace {
constexpr std::int64_t kDefaultMemoryLimit = kDefaultMaxBodyBytes;
}  // namespace

BodySink::BodySink(RequestState& state) : state_(state) {}

BodySink::~BodySink() { CloseFile(); }

bool BodySink::Fail(std::string message) {
    error = std::move(message);
    CloseFile();
    return false;
}

void BodySink::CloseFile() {
    hasher_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void BodySink::Reset() {
    CloseFile();
    state_.body.Clear();
    state_.downloadSha256.reset();
    state_.downloaded.store(0);
    state_.expected.store(-1);
    begun_ = toFile_ = false;
    fileSize_ = 0;
}

bool BodySink::Begin(long status, std::int64_t contentLength, std::int64_t rangeStart) {
    begun_ = true;
    state_.expected.store(contentLength >= 0 ? contentLength : -1);
    toFile_ = state_.downloadFile.has_value() && (status == 200 || status == 206);
    if (!toFile_) {
        const std::int64_t limit = state_.maxBodyBytes >= 0 ? state_.maxBodyBytes : kDefaultMemoryLimit;
        if (contentLength > limit)
            return Fail(fmt::format("Response body of {} bytes exceeds the limit of {} bytes", contentLength, limit));
        if (contentLength > 0 && !state_.body.Reserve(static_cast<std::size_t>(contentLength)))
            return Fail(fmt::format("Cannot allocate {} bytes for the response body", contentLength));
        return true;
    }
    const std::string path = state_.downloadFile->string();
    std::int64_t offset = 0;
    if (status == 206) {
        if (rangeStart < 0) return Fail("Partial answer (206) without a Content-Range");
        if (state_.resume) {
            if (rangeStart != resumeOffset)
                return Fail(fmt::format("The answer's range starts at byte {}, but {} holds {} bytes", rangeStart,
                                        path, resumeOffset));
            offset = rangeStart;
        }
    }
    // Checked before the file is touched, so a refused answer leaves it as it was.
    if (state_.maxBodyBytes >= 0 && contentLength > state_.maxBodyBytes - offset) {
        if (offset == 0)
            return Fail(fmt::format("Response body of {} bytes exceeds the limit of {} bytes for {}", contentLength,
                                    state_.maxBodyBytes, path));
        return Fail(fmt::format("Response body of {} bytes after the {} bytes in {} exceeds the limit of {} bytes",
                                contentLength, offset, path, state_.maxBodyBytes));
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail(fmt::format("Cannot open {} for writing: {}", path, std::strerror(errno)));
    if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) != offset)
        return Fail(fmt::format("Cannot prepare {} for writing: {}", path, std::strerror(errno)));
    fileSize_ = offset;
    // Room for the whole body at once (far fewer allocations in the file system). The size stays that of the
    // bytes written, so a broken transfer leaves a partial file that can be resumed.
    if (contentLength > 0) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, offset, contentLength);
    // Smaller bodies are hashed after the transfer, where a thread per body would cost more than it saves.
    if (state_.digestDownload && offset == 0 && contentLength >= kStreamDigestMinBytes) {
        try {
            hasher_ = std::make_unique<FileHasher>(path);
        } catch (const std::bad_alloc&) {
            // The caller hashes the file itself.
        }
    }
    return true;
}

bool BodySink::Write(const void* bytes, std::size_t count) {
    if (!toFile_) {
        const std::int64_t limit = state_.maxBodyBytes >= 0 ? state_.maxBodyBytes : kDefaultMemoryLimit;
        if (static_cast<std::int64_t>(state_.body.Size() + count) > limit)
            return Fail(fmt::format("Response body exceeds the limit of {} bytes", limit));
        if (!state_.body.Append(bytes, count))
            return Fail(fmt::format("Cannot allocate {} bytes for the response body", state_.body.Size() + count));
    } else {
        // Also catches answers without a Content-Length, and ones longer than they announced.
        if (state_.maxBodyBytes >= 0 && static_cast<std::int64_t>(count) > state_.maxBodyBytes - fileSize_)
            return Fail(fmt::format("Response body exceeds the limit of {} bytes for {}", state_.maxBodyBytes,
                                    state_.downloadFile->string()));
        auto* p = static_cast<const char*>(bytes);
        std::size_t left = count;
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                return Fail(fmt::format("Cannot write {}: {}", state_.downloadFile->string(),
                                        n < 0 ? std::strerror(errno) : "nothing written"));
            p += n;
            left -= static_cast<std::size_t>(n);
            fileSize_ += n;
        }
        if (hasher_) hasher_->Written(fileSize_);
    }
    state_.downloaded.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
    return true;
}

bool BodySink::End() {
    if (toFile_ && fd_ >= 0) {
        std::unique_ptr<FileHasher> hasher = std::move(hasher_);
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) return Fail(fmt::format("Cannot write {}: {}", state_.downloadFile->string(), std::strerror(errno)));
        if (hasher) state_.downloadSha256 = hasher->Finish(fileSize_);
    }
    return true;
}

}  // namespace platform::http::detail
