#include "platform/content/Worker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "engine/FrameLoop.h"

namespace platform::content {

namespace {
class Pool {
public:
    static Pool& Instance() {
        static Pool* pool = new Pool();  // threads live for the process; never torn down under running jobs
        return *pool;
    }
    void Push(std::function<void()> job, int priority) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push(Job{priority, next_++, std::move(job)});
        }
        cv_.notify_one();
    }

private:
    struct Job {
        int priority;
        std::uint64_t order;
        std::function<void()> fn;
        bool operator<(const Job& o) const { return priority != o.priority ? priority < o.priority : order > o.order; }
    };
    Pool() {
        unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < n; ++i) std::thread([this] { Loop(); }).detach();
    }
    void Loop() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return !jobs_.empty(); });
                fn = std::move(const_cast<Job&>(jobs_.top()).fn);
                jobs_.pop();
            }
            fn();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::priority_queue<Job> jobs_;
    std::uint64_t next_ = 0;
};
}  // namespace

void Worker::Run(std::function<void()> job, int priority) { Pool::Instance().Push(std::move(job), priority); }

void Worker::RunThenOnMain(std::function<void()> job, std::function<void(std::exception_ptr)> done, int priority) {
    Run(
        [job = std::move(job), done = std::move(done)]() mutable {
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            PostToMain([done = std::move(done), error] { done(error); });
        },
        priority);
}

void Worker::PostToMain(std::function<void()> fn) { engine::FrameLoop::Instance().Post(engine::Stage::Update, std::move(fn)); }

}  // namespace platform::content
