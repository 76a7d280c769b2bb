#pragma once
// Shared by the task tests: a frame loop on a manual clock, the engine log captured, and a small
// operation that follows the engine's AsyncOperation protocol.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Time.h"

namespace tasks_test {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(0.1));
        engine::Time::SetTimeScale(1);
        engine::Log::SetConsoleEnabled(false);
        logId_ = engine::LogStream::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(t, c);
        });
    }
    void TearDown() override {
        engine::LogStream::Unsubscribe(logId_);
        engine::Scenes::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    void Tick(int frames = 1) { engine::FrameLoop::Instance().RunFrames(frames); }
    static std::int64_t Frame() { return engine::Time::FrameCount(); }

    std::vector<std::string> Lines(engine::LogType type) {
        std::lock_guard lock(logMutex_);
        std::vector<std::string> out;
        for (auto& [t, c] : log_)
            if (t == type) out.push_back(c);
        return out;
    }
    std::vector<std::string> Errors() { return Lines(engine::LogType::Error); }

private:
    engine::LogStream::Id logId_ = 0;
    std::mutex logMutex_;
    std::vector<std::pair<engine::LogType, std::string>> log_;
};

// Finishes when Complete() is called; callbacks run on the main thread (posted from other threads).
class TestOperation {
public:
    bool IsDone() const { return done_; }
    void OnCompleted(std::function<void()> fn) {
        if (done_) fn();
        else callbacks_.push_back(std::move(fn));
    }
    void Complete() {
        done_ = true;
        auto callbacks = std::move(callbacks_);
        callbacks_.clear();
        for (auto& fn : callbacks) fn();
    }
    int value = 0;

private:
    bool done_ = false;
    std::vector<std::function<void()>> callbacks_;
};

// Counts how many instances are alive: proves coroutine frames are freed.
struct LiveCounter {
    static inline int alive = 0;
    LiveCounter() { ++alive; }
    LiveCounter(const LiveCounter&) { ++alive; }
    ~LiveCounter() { --alive; }
};

}  // namespace tasks_test
