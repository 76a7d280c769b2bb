#pragma once
// The content system's web requests: one queue with a process-wide limit of transfers at once; the request
// hook sees each request right before it is sent. Main thread only.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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
    int Active() const { return active_; }
    void SetHook(std::function<void(http::WebRequest&)> hook) { hook_ = std::move(hook); }
    // Cancels everything (tests).
    void Reset();

private:
    void Pump();
    int limit_ = 0;
    int active_ = 0;
    std::deque<std::shared_ptr<Ticket>> waiting_;
    std::function<void(http::WebRequest&)> hook_;
};

struct RequestQueue::Ticket {
    http::WebRequest request;
    Done done;
    bool cancelled = false;
    bool running = false;
};

// GETs url into memory through the queue; done gets the body, or an error saying which request failed and why.
std::shared_ptr<RequestQueue::Ticket> FetchText(const std::string& url, std::int64_t maxBytes, double connectTimeout,
                                                double stallTimeout,
                                                std::function<void(std::string body, std::exception_ptr error)> done);

// "request for <url> failed: <why>" with the status line or transport error of the request.
std::string DescribeFailure(const http::WebRequest& request);

}  // namespace platform::content::detail
