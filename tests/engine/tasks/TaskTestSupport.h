#pragma once
// Shared by the task tests: the frame fixture with the engine log captured, and a small operation that follows
// the engine's AsyncOperation protocol.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"

namespace tasks_test {

// The kit's frame fixture with a 0.1 s frame, the console off and the engine log captured.
class FrameTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        testsupport::FrameTest::SetUp();
        engine::Log::SetConsoleEnabled(false);
        log_.emplace();
    }
    void TearDown() override {
        log_.reset();
        testsupport::FrameTest::TearDown();
        engine::Log::SetConsoleEnabled(true);
    }

    std::vector<std::string> Lines(engine::LogType type) { return log_->Texts(type); }
    std::vector<std::string> Errors() { return Lines(engine::LogType::Error); }

private:
    std::optional<testsupport::LogCapture> log_;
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
