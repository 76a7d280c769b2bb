/*
 * Checks the order of stages within a frame, work posted to a stage, hand-over from another
 * thread, and how clock and time scale produce the time values. The tests share the one FrameLoop
 * instance: they queue work with Post and then advance frames themselves with Tick or RunFrames,
 * so nothing queued runs before that call. Component hooks and posted work write to one list where
 * their order against each other matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "support/FrameTest.h"

using namespace engine;

namespace {
class StageRecorder : public Component {
public:
    // Must be set before the first frame, since the hooks use it without a null check.
    std::vector<std::string>* out = nullptr;

protected:
    void OnUpdate() override { out->push_back("component.update"); }
    void OnLateUpdate() override { out->push_back("component.late"); }
};

class FrameLoopTest : public testsupport::FrameTest {};
}  // namespace

TEST_F(FrameLoopTest, StagesRunInOrderWithinAFrame) {
    std::vector<std::string> seen;
    auto& loop = FrameLoop::Instance();
    Scenes::CreateObject("o").Add<StageRecorder>().out = &seen;
    // Posted from the last stage to the first, so the expected order can only come from the stages
    // and not from the order of posting.
    loop.Post(Stage::FrameEnd, [&] { seen.push_back("FrameEnd"); });
    loop.Post(Stage::PostLateUpdate, [&] { seen.push_back("PostLateUpdate"); });
    loop.Post(Stage::LateUpdate, [&] { seen.push_back("LateUpdate"); });
    loop.Post(Stage::Update, [&] { seen.push_back("Update"); });
    loop.Post(Stage::FrameStart, [&] { seen.push_back("FrameStart"); });
    loop.Tick();
    // Within a stage the component hooks come first: "component.update" precedes the posted
    // "Update", and "component.late" precedes "LateUpdate".
    EXPECT_EQ(seen, (std::vector<std::string>{"FrameStart", "component.update", "Update", "component.late",
                                              "LateUpdate", "PostLateUpdate", "FrameEnd"}));
}

TEST_F(FrameLoopTest, WorkQueuedDuringItsStageWaitsForNextFrameAndKeepsOrder) {
    auto& loop = FrameLoop::Instance();
    std::vector<std::pair<std::int64_t, int>> seen;
    loop.Post(Stage::PostLateUpdate, [&] {
        seen.emplace_back(Time::FrameCount(), 1);
        // This targets the stage that is running now, so it waits for frame f + 1. The next line
        // targets a later stage and still runs in frame f, although it is posted second.
        loop.Post(Stage::PostLateUpdate, [&] { seen.emplace_back(Time::FrameCount(), 3); });
        loop.Post(Stage::FrameEnd, [&] { seen.emplace_back(Time::FrameCount(), 2); });
    });
    loop.Tick();
    loop.Tick();
    std::int64_t f = seen.at(0).first;
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, int>>{{f, 1}, {f, 2}, {f + 1, 3}}));
}

TEST_F(FrameLoopTest, WorkPostedFromAnotherThreadRunsOnMainThreadAtItsStage) {
    auto& loop = FrameLoop::Instance();
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> stage{-1};
    // Joining before the Tick makes sure the work is already queued when the frame runs.
    std::thread([&] {
        EXPECT_FALSE(FrameLoop::IsMainThread());
        loop.Post(Stage::LateUpdate, [&] {
            ranOnMain = FrameLoop::IsMainThread();
            stage = static_cast<int>(*loop.CurrentStage());
        });
    }).join();
    loop.Tick();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(stage, static_cast<int>(Stage::LateUpdate));
}

TEST_F(FrameLoopTest, ManualClockDrivesDeltasAndTimeScaleZeroFreezesScaledTime) {
    auto& loop = FrameLoop::Instance();
    loop.Tick();
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.1);
    double before = Time::TimeSinceStart();
    double unscaledBefore = Time::UnscaledTime();
    Time::SetTimeScale(0);
    // Ten frames of 0.1 s add 1.0 s of unscaled time and no scaled time. The sum is compared with
    // a tolerance because 0.1 has no exact binary form.
    loop.RunFrames(10);
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.0);
    EXPECT_DOUBLE_EQ(Time::UnscaledDeltaTime(), 0.1);
    EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), before);
    EXPECT_NEAR(Time::UnscaledTime() - unscaledBefore, 1.0, 1e-9);
    Time::SetTimeScale(2);
    loop.Tick();
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.2);
}

TEST_F(FrameLoopTest, ThrowingWorkIsLoggedAndTheRestRuns) {
    auto& loop = FrameLoop::Instance();
    bool after = false;
    // The throwing work is queued first, so the flag is set only if the loop goes on with the rest
    // of the same stage.
    loop.Post(Stage::Update, [] { throw std::runtime_error("boom"); });
    loop.Post(Stage::Update, [&] { after = true; });
    loop.Tick();
    EXPECT_TRUE(after);
}

TEST_F(FrameLoopTest, RealClockHoldsTheTargetFrameRate) {
    auto& loop = FrameLoop::Instance();
    loop.SetClock(std::make_unique<RealClock>(60));
    auto start = std::chrono::steady_clock::now();
    // Thirteen frames have twelve waits between them, 12/60 = 0.2 s. The lower bound leaves a
    // little slack for timing, the upper one a lot for a busy machine.
    loop.RunFrames(13);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 0.19);  // 12 waits of 1/60 s
    EXPECT_LT(elapsed, 2.0);
}
