/*
 * Checks how several tasks are joined and how a task is bounded in time, by advancing frames by
 * hand and looking at what is done after each step. The helpers finish or fail after a chosen
 * number of frames, which fixes the order of completion. WhenAll collects results by position, and
 * WithTimeout returns either the value or a timed-out mark while the inner task runs on. Failures
 * reach the caller through GetResult, and those nobody collects appear in the error log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "TaskTestSupport.h"
#include "engine/tasks/Tasks.h"

using namespace engine;
using namespace engine::tasks;

namespace {
class CombinatorsTest : public tasks_test::FrameTest {};

// The value is a by-value parameter, so it lives in the coroutine frame; a reference to a
// temporary would dangle after the first suspension.
template <class T>
Task<T> AfterFrames(int frames, T value) {
    co_await DelayFrames(frames);
    co_return value;
}
Task<> AfterFramesVoid(int frames, int& done) {
    co_await DelayFrames(frames);
    ++done;
}
Task<int> FailAfter(int frames, std::string what) {
    co_await DelayFrames(frames);
    throw std::runtime_error(what);
}
}  // namespace

TEST_F(CombinatorsTest, WhenAllGivesEveryValueInArgumentOrderOnceTheLastHasFinished) {
    int voids = 0;
    // The parts finish on frames 3, 1, 2 and at once, so the whole is done on the third tick.
    auto all = WhenAll(AfterFrames(3, 1), AfterFrames(1, std::string("two")), AfterFramesVoid(2, voids),
                       FromResult(4.5));
    Tick(2);
    EXPECT_FALSE(all.IsDone());
    Tick();
    ASSERT_TRUE(all.IsDone());
    auto [a, b, c, d] = all.GetResult();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, "two");
    // A task without a value still takes its place in the tuple, as a monostate, so positions
    // match the arguments.
    EXPECT_EQ(c, std::monostate{});
    EXPECT_EQ(d, 4.5);
    EXPECT_EQ(voids, 1);

    std::vector<Task<int>> many;
    // Task i waits 5 - i frames, so the last one finishes first; the result still runs from 0 to
    // 40.
    for (int i = 0; i < 5; ++i) many.push_back(AfterFrames(5 - i, i * 10));
    auto vec = WhenAll(std::move(many));
    Tick(5);
    ASSERT_TRUE(vec.IsDone());
    EXPECT_EQ(vec.GetResult(), (std::vector<int>{0, 10, 20, 30, 40}));

    // With nothing to wait for, the joined task is done without a tick.
    auto empty = WhenAll(std::vector<Task<>>{});
    EXPECT_TRUE(empty.IsDone());
}

TEST_F(CombinatorsTest, WhenAllWaitsForEveryTaskThenRethrowsTheFirstFailureByPosition) {
    int voids = 0;
    std::vector<Task<>> tasks;
    tasks.push_back(AfterFramesVoid(4, voids));
    // The lambda turns a Task<int> into a Task<>. It captures nothing because the lambda object is
    // gone after this statement while its coroutine is still waiting.
    tasks.push_back([]() -> Task<> { co_await FailAfter(3, "second"); }());
    tasks.push_back([]() -> Task<> { co_await FailAfter(1, "third"); }());
    auto all = WhenAll(std::move(tasks));
    Tick(3);
    EXPECT_FALSE(all.IsDone());  // failures do not cut the wait short
    Tick();
    ASSERT_TRUE(all.IsDone());
    EXPECT_EQ(voids, 1);
    try {
        all.GetResult();
        FAIL() << "expected the failure";
    } catch (const std::runtime_error& e) {
        // "third" failed on frame 1 and "second" on frame 3, but the earlier position in the list
        // decides.
        EXPECT_STREQ(e.what(), "second");
    }
    // The failure that was not rethrown counts as observed and is not logged.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CombinatorsTest, WithTimeoutReportsATimeOutAndDropsTheLateResultSilently) {
    // 2 s bound at 0.1 s per frame; the lookup needs 3 s.
    auto slow = []() -> Task<std::string> {
        co_await Delay(3000);
        co_return "late";
    };
    auto bounded = WithTimeout(slow(), 2000);
    // 19 frames make 1.9 s, just short of the bound; the next one reaches 2.0 s.
    Tick(19);
    EXPECT_FALSE(bounded.IsDone());
    Tick();
    ASSERT_TRUE(bounded.IsDone());
    auto result = bounded.GetResult();
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.value.has_value());
    Tick(20);  // the inner task finishes unobserved
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Lines(LogType::Exception).empty());
}

TEST_F(CombinatorsTest, WithTimeoutGivesTheValueOfATaskThatFinishesInTime) {
    auto fast = WithTimeout(AfterFrames(5, 7), 2000);
    Tick(5);
    ASSERT_TRUE(fast.IsDone());
    auto r = fast.GetResult();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.value, 7);

    auto atOnce = WithTimeout(FromResult(std::string("stored")), 2000);
    ASSERT_TRUE(atOnce.IsDone());  // no frame spent
    EXPECT_EQ(atOnce.GetResult().value, "stored");

    auto failing = WithTimeout(FailAfter(2, "lookup failed"), 2000);
    Tick(2);
    ASSERT_TRUE(failing.IsDone());
    // A failure within the bound is passed on and not turned into a time-out.
    EXPECT_THROW(failing.GetResult(), std::runtime_error);

    // Time scale 0 stops a scaled bound; the unscaled one still runs out.
    Time::SetTimeScale(0);
    // 500 ms is 5 frames of unscaled time. The inner tasks count frames, not time, so scale 0 does
    // not hold them up and the scaled one delivers its value at frame 5 + 95 = 100.
    auto scaled = WithTimeout(AfterFrames(100, 1), 500);
    auto unscaled = WithTimeout(AfterFrames(100, 1), 500, true);
    Tick(5);
    EXPECT_FALSE(scaled.IsDone());
    ASSERT_TRUE(unscaled.IsDone());
    EXPECT_TRUE(unscaled.GetResult().timedOut);
    Tick(95);
    ASSERT_TRUE(scaled.IsDone());
    EXPECT_FALSE(scaled.GetResult().timedOut);
}

TEST_F(CombinatorsTest, ALateFailureAfterATimeOutIsAnUnobservedTaskError) {
    // The bound ends at frame 2 and the failure comes at frame 10, when nobody awaits the task any
    // more. Unlike a late value, it is logged.
    auto bounded = WithTimeout(FailAfter(10, "failed late"), 200);
    Tick(2);
    ASSERT_TRUE(bounded.IsDone());
    EXPECT_TRUE(bounded.GetResult().timedOut);
    Tick(10);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unobserved task exception: failed late"}));
}
