#pragma once
// Internal: where the body of an answer goes: the request's memory buffer, or its download file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/RequestState.h"

namespace platform::http::detail {

class FileHasher;

class BodySink {
public:
    explicit BodySink(RequestState& state);
    BodySink(const BodySink&) = delete;
    BodySink& operator=(const BodySink&) = delete;
    ~BodySink();

    // Before the first byte of an answer with this status (or at its end, when the body is empty).
    // contentLength -1: unknown; rangeStart: first byte the answer holds (Content-Range), -1: none.
    bool Begin(long status, std::int64_t contentLength, std::int64_t rangeStart);
    bool Write(const void* bytes, std::size_t count);
    // At the end of a complete answer: a file target is closed (and created when the body was empty).
    bool End();
    // Drops what an earlier answer of the same transfer left (a new answer begins).
    void Reset();
    bool Begun() const { return begun_; }

    // Size of the partial download file that the request asks to continue (0: none).
    std::int64_t resumeOffset = 0;
    // Why a call returned false.
    std::string error;

private:
    bool Fail(std::string message);
    void CloseFile();
    RequestState& state_;
    bool begun_ = false;
    bool toFile_ = false;
    int fd_ = -1;
    std::int64_t fileSize_ = 0;  // bytes the download file holds now
    std::unique_ptr<FileHasher> hasher_;  // follows the file from its first byte (SetDownloadDigest)
};

}  // namespace platform::http::detail
