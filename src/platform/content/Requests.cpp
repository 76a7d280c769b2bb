#include "platform/content/Requests.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/content/Errors.h"

namespace platform::content::detail {

RequestQueue& RequestQueue::Instance() {
    static RequestQueue queue;
    return queue;
}

std::shared_ptr<RequestQueue::Ticket> RequestQueue::Submit(http::WebRequest request, Done done) {
    auto ticket = std::make_shared<Ticket>();
    ticket->request = std::move(request);
    ticket->done = std::move(done);
    waiting_.push_back(ticket);
    Pump();
    return ticket;
}

void RequestQueue::Cancel(const std::shared_ptr<Ticket>& ticket) {
    if (!ticket || ticket->cancelled) return;
    ticket->cancelled = true;
    ticket->done = nullptr;
    if (ticket->running) {
        // Disposal may or may not run the completion callback: the slot is freed here, once.
        ticket->running = false;
        --active_;
        ticket->request.Dispose();
        Pump();
    } else {
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), ticket), waiting_.end());
    }
}

void RequestQueue::SetLimit(int limit) {
    limit_ = std::max(0, limit);
    Pump();
}

void RequestQueue::Pump() {
    while (!waiting_.empty() && (limit_ == 0 || active_ < limit_)) {
        auto ticket = waiting_.front();
        waiting_.pop_front();
        if (hook_) {
            try {
                hook_(ticket->request);
            } catch (...) {
                auto done = std::move(ticket->done);
                ticket->cancelled = true;
                if (done) done(ticket->request, std::current_exception());
                continue;
            }
        }
        ticket->running = true;
        ++active_;
        ticket->request.Send();
        ticket->request.OnCompleted([this, ticket] {
            if (!ticket->running) return;  // cancelled: the slot was freed then
            --active_;
            ticket->running = false;
            if (!ticket->cancelled) {
                ticket->cancelled = true;
                auto done = std::move(ticket->done);
                if (done) done(ticket->request, nullptr);
            }
            Pump();
        });
    }
}

void RequestQueue::Reset() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& t : waiting) t->cancelled = true;
    hook_ = nullptr;
    limit_ = 0;
}

std::string DescribeFailure(const http::WebRequest& request) {
    std::string why = request.Error();
    if (why.empty()) why = fmt::format("{} (status {})", ToString(request.Result()), request.ResponseCode());
    return fmt::format("request for {} failed: {}", request.Url(), why);
}

std::shared_ptr<RequestQueue::Ticket> FetchText(const std::string& url, std::int64_t maxBytes, double connectTimeout,
                                                double stallTimeout,
                                                std::function<void(std::string body, std::exception_ptr error)> done) {
    auto request = http::WebRequest::Get(url);
    request.SetMaxBodyBytes(maxBytes);
    request.SetConnectTimeout(connectTimeout);
    request.SetStallTimeout(stallTimeout);
    return RequestQueue::Instance().Submit(request, [done = std::move(done)](http::WebRequest& r, std::exception_ptr hookError) {
        if (hookError) return done({}, hookError);
        if (r.Result() != http::RequestResult::Success) {
            std::string message = DescribeFailure(r);
            r.Dispose();
            return done({}, std::make_exception_ptr(ContentError(message)));
        }
        std::string body = r.Text();
        r.Dispose();
        done(std::move(body), nullptr);
    });
}

}  // namespace platform::content::detail
