#pragma once
// Internal: the state one request shares between its handles (main thread), the thread that transfers it and the
// frame loop that completes it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Stage.h"
#include "platform/http/ByteBuffer.h"
#include "platform/http/WebRequest.h"

namespace platform::http::detail {

struct Outcome {
    RequestResult result = RequestResult::InProgress;
    long responseCode = 0;
    std::string error;
    Headers responseHeaders;
};

struct RequestState : std::enable_shared_from_this<RequestState> {
    // What to send; fixed once sent.
    std::string url;
    std::string method = "GET";
    Headers headers;
    std::string upload;
    double connectTimeout = 15;
    double timeout = 0;
    double stallTimeout = kDefaultStallTimeoutSeconds;
    std::int64_t rangeFirst = -1;
    std::int64_t rangeLast = -1;
    std::optional<std::filesystem::path> downloadFile;
    bool resume = false;
    std::int64_t maxBodyBytes = -1;  // -1: kDefaultMaxBodyBytes in memory, no limit for a download file
    bool digestDownload = false;
    int redirectLimit = 10;
    std::string caBundle;  // "" : the system's store
    engine::Stage completionStage = engine::Stage::Update;

    // Written by the transferring thread until it finishes; read by the main thread once done.
    ByteBuffer body;
    std::optional<std::string> downloadSha256;  // SHA-256 of the whole download file, when it was taken
    std::atomic<std::int64_t> downloaded{0};
    std::atomic<std::int64_t> expected{-1};
    std::atomic<std::int64_t> uploaded{0};
    std::atomic<bool> cancelled{false};

    mutable std::mutex mutex;
    std::condition_variable finishedCv;
    bool sent = false;
    bool finished = false;  // the transferring side is through with this request
    bool disposed = false;
    Outcome pending;        // written by the transferring side, under the mutex
    Outcome outcome;        // what the handles read once done
    std::atomic<bool> done{false};
    std::vector<std::function<void()>> callbacks;

    // Transferring side: records how the transfer ended and posts its completion to the main thread. A disposed
    // request is only freed.
    void Finish(Outcome result);
    // Makes the request done with its pending outcome (once) and runs the completion callbacks.
    void Deliver();
    // Main thread: disposes the request (see WebRequest::Dispose).
    void Dispose();
    void RunCallbacks(std::vector<std::function<void()>> fns);
};

}  // namespace platform::http::detail
