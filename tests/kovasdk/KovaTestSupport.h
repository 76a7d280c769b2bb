#pragma once
// Helpers of the SDK's tests: polling, and a thread-safe record of callback results.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kovatest {

inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Values appended from any thread, waited for by the test. The test must outlive the appending threads'
// calls (wait for the stand-in to be idle); the notification is made under the lock, so a waiter that has
// seen the last value never races with it.
template <class T>
class Record {
public:
    void Add(T value) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(value));
        cv_.notify_all();
    }
    std::vector<T> WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return items_.size() >= n; });
        return items_;
    }
    std::vector<T> Now() {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<T> items_;
};

}  // namespace kovatest
