#pragma once
// The content system's web requests: one queue with a process-wide limit of transfers at once; the request
// hook sees each request as it is queued. Called on the main thread; completions arrive there.
//
// A slot is free again once the whole body has arrived (watched from a small monitor thread, which then
// sends the next request), so with a limit the next transfer starts at once, not at the next frame.
// Failed and cancelled transfers free their slot on the main thread.
#include <condition_variable>
#include <deque>
#include <vector>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/WebRequest.h"

namespace platform::content::detail {

class RequestQueue {
public:
    using Done = std::function<void(http::WebRequest& request, std::exception_ptr hookError)>;
    struct Ticket;

    static RequestQueue& Instance();

    // Queues the request; done runs on the main thread once it ended (not after Cancel). A request hook that
    // throws ends the request unsent with that error.
    std::shared_ptr<Ticket> Submit(http::WebRequest request, Done done);
    // Drops a waiting request or disposes a running one; its done callback will not run.
    void Cancel(const std::shared_ptr<Ticket>& ticket);

    void SetLimit(int limit);
    int Limit() const { return limit_; }
    int Active() const;
    void SetHook(std::function<void(http::WebRequest&)> hook) { hook_ = std::move(hook); }
    // Cancels what waits and drops the hook and the limit.
    void ResetForTesting();

private:
    using Tickets = std::vector<std::shared_ptr<Ticket>>;
    Tickets TakeStartable();  // under mutex_: moves waiting tickets into free slots
    void Send(const Tickets& tickets);
    void FreeSlot(Ticket& ticket);  // under mutex_
    void OnEnded(const std::shared_ptr<Ticket>& ticket);
    void Monitor();

    int limit_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool monitoring_ = false;
    int active_ = 0;  // slots taken (guarded by mutex_)
    std::deque<std::shared_ptr<Ticket>> waiting_;
    Tickets running_;
    std::function<void(http::WebRequest&)> hook_;
};

struct RequestQueue::Ticket {
    http::WebRequest request;
    Done done;
    bool cancelled = false;  // main thread
    bool running = false;    // guarded by the queue's mutex
    bool holdsSlot = false;  // guarded by the queue's mutex
};

// GETs url into memory through the queue; done gets the body, or an error saying which request failed and why.
std::shared_ptr<RequestQueue::Ticket> FetchText(const std::string& url, std::int64_t maxBytes, double connectTimeout,
                                                double stallTimeout,
                                                std::function<void(std::string body, std::exception_ptr error)> done);

// "request for <url> failed: <why>" with the status line or transport error of the request.
std::string DescribeFailure(const http::WebRequest& request);

}  // namespace platform::content::detail
