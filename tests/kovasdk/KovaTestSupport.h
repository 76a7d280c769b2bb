#pragma once
// Helpers of the SDK's tests: engine log capture, polling, and a thread-safe record of callback results.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace kovatest {

// Engine log lines (text and type) while alive; console output off.
class LogLines {
public:
    LogLines() {
        engine::Log::SetConsoleEnabled(false);
        id_ = engine::LogStream::Subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text, type);
        });
    }
    ~LogLines() { engine::LogStream::Unsubscribe(id_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> Of(engine::LogType type) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [text, t] : lines_)
            if (t == type) out.push_back(text);
        return out;
    }
    std::vector<std::string> All() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& line : lines_) out.push_back(line.first);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, engine::LogType>> lines_;
    engine::LogStream::Id id_{};
};

inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Values appended from any thread, waited for by the test.
template <class T>
class Record {
public:
    void Add(T value) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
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
