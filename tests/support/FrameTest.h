#pragma once
// Fixture for tests that run frames: the test's thread is the main thread, the clock is manual (a fixed delta per
// frame, no sleeping), time scale 1; scenes are reset afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "engine/Time.h"

namespace testsupport {

// Ticks frames 1 ms apart in wall time until done() holds (work from other threads arrives between frames); false
// when seconds of wall time pass first.
template <class Pred>
bool TickUntil(Pred done, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        engine::FrameLoop::Instance().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FrameTest : public ::testing::Test {
protected:
    explicit FrameTest(double frameDelta = 0.1) : frameDelta_(frameDelta) {}

    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(frameDelta_));
        engine::Time::SetTimeScale(1);
    }
    void TearDown() override { engine::Scenes::Reset(); }

    static void Tick(int frames = 1) { engine::FrameLoop::Instance().RunFrames(frames); }
    static std::int64_t Frame() { return engine::Time::FrameCount(); }

    template <class Pred>
    static bool TickUntil(Pred done, double seconds = 20) {
        return testsupport::TickUntil(done, seconds);
    }

private:
    double frameDelta_;
};

}  // namespace testsupport
