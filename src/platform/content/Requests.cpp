#include "platform/content/Requests.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/content/Errors.h"
#include "platform/content/Worker.h"

namespace platform::content::detail {

RequestQueue& RequestQueue::Instance() {
    static RequestQueue* queue = new RequestQueue();  // slot threads may outlive static destruction
    return *queue;
}

std::shared_ptr<RequestQueue::Ticket> RequestQueue::Submit(http::WebRequest request, Done done) {
    auto ticket = std::make_shared<Ticket>();
    ticket->request = std::move(request);
    ticket->done = std::move(done);
    if (hook_) {
        try {
            hook_(ticket->request);
        } catch (...) {
            auto fn = std::move(ticket->done);
            ticket->cancelled = true;
            auto error = std::current_exception();
            Worker::PostToMain([fn, ticket, error] { fn(ticket->request, error); });
            return ticket;
        }
    }
    Tickets start;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(ticket);
        start = TakeStartable();
    }
    Send(start);
    return ticket;
}

RequestQueue::Tickets RequestQueue::TakeStartable() {
    Tickets out;
    while (!waiting_.empty() && (limit_ == 0 || active_ < limit_)) {
        auto t = waiting_.front();
        waiting_.pop_front();
        t->running = true;
        t->holdsSlot = true;
        ++active_;
        running_.push_back(t);
        out.push_back(t);
    }
    if (!out.empty() && limit_ > 0 && !monitoring_) {
        monitoring_ = true;
        std::thread([this] { Monitor(); }).detach();
    }
    if (!out.empty()) wake_.notify_all();
    return out;
}

void RequestQueue::Send(const Tickets& tickets) {
    for (const auto& t : tickets) {
        try {
            t->request.Send();
        } catch (const std::logic_error&) {
            continue;  // cancelled on the main thread after the slot thread took it; Cancel freed its slot
        }
        t->request.OnCompleted([this, t] { OnEnded(t); });
    }
}

void RequestQueue::FreeSlot(Ticket& ticket) {
    if (!ticket.holdsSlot) return;
    ticket.holdsSlot = false;
    --active_;
}

void RequestQueue::OnEnded(const std::shared_ptr<Ticket>& ticket) {
    Tickets start;
    {
        std::lock_guard lock(mutex_);
        if (!ticket->running) return;
        ticket->running = false;
        FreeSlot(*ticket);
        running_.erase(std::remove(running_.begin(), running_.end(), ticket), running_.end());
        start = TakeStartable();
    }
    Send(start);
    if (ticket->cancelled) return;
    ticket->cancelled = true;
    auto done = std::move(ticket->done);
    if (done) done(ticket->request, nullptr);
}

void RequestQueue::Monitor() {
    std::unique_lock lock(mutex_);
    for (;;) {
        bool watching = std::any_of(running_.begin(), running_.end(), [](const auto& t) { return t->holdsSlot; });
        if (!watching || limit_ == 0) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            continue;
        }
        Tickets start;
        for (auto& t : running_) {
            if (!t->holdsSlot) continue;
            std::int64_t expected = t->request.ExpectedBytes();
            if (expected >= 0 && t->request.DownloadedBytes() >= expected) FreeSlot(*t);
        }
        start = TakeStartable();
        if (!start.empty()) {
            lock.unlock();
            Send(start);
            lock.lock();
            continue;
        }
        wake_.wait_for(lock, std::chrono::microseconds(500));
    }
}

void RequestQueue::Cancel(const std::shared_ptr<Ticket>& ticket) {
    if (!ticket || ticket->cancelled) return;
    ticket->cancelled = true;
    ticket->done = nullptr;
    bool running = false;
    Tickets start;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(waiting_.begin(), waiting_.end(), ticket);
        if (it != waiting_.end()) {
            waiting_.erase(it);
        } else if (ticket->running) {
            // A disposed request may not report back: its slot is freed here.
            running = true;
            ticket->running = false;
            FreeSlot(*ticket);
            running_.erase(std::remove(running_.begin(), running_.end(), ticket), running_.end());
            start = TakeStartable();
        }
    }
    if (running) ticket->request.Dispose();
    Send(start);
}

int RequestQueue::Active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void RequestQueue::SetLimit(int limit) {
    Tickets start;
    {
        std::lock_guard lock(mutex_);
        limit_ = std::max(0, limit);
        start = TakeStartable();
    }
    Send(start);
}

void RequestQueue::ResetForTesting() {
    std::deque<std::shared_ptr<Ticket>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = std::move(waiting_);
        waiting_.clear();
        limit_ = 0;
    }
    for (auto& t : waiting) t->cancelled = true;
    hook_ = nullptr;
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
