/*
 * Checks that a fan-in set up for a fixed number of parts calls its ending at most once: after the
 * last part arrives, at the first failure, or not at all once abandoned. The tests drive it
 * through Arrive, with or without an exception, and record what the ending and the optional
 * progress callback receive. Arrivals on the main thread take effect inside the call, while those
 * from other threads wait for the next frame, so only the threaded test needs Tick.
 */
#include "engine/tasks/FanIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TaskTestSupport.h"
#include "engine/FrameLoop.h"

using namespace engine;
using namespace engine::tasks;

namespace {
class FanInTest : public tasks_test::FrameTest {};

// The error must not be null, because rethrowing a null exception_ptr is undefined; callers test
// it first. Anything not derived from std::exception passes through to the caller.
std::string What(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::exception_ptr Failure(const std::string& what) { return std::make_exception_ptr(std::runtime_error(what)); }
}  // namespace

TEST_F(FanInTest, EndsOnceWhenTheLastOfZeroOneOrManyPartsHasArrived) {
    for (std::size_t parts : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(parts);
        int endings = 0;
        // Starts out non-null so that the null check below shows the ending really ran and passed
        // no error.
        std::exception_ptr seen = Failure("not ended");
        std::vector<std::pair<std::size_t, std::size_t>> arrived;
        auto fanIn = FanIn::Start(
            parts,
            [&](std::exception_ptr error) {
                ++endings;
                seen = error;
            },
            [&](std::size_t left, std::size_t total) { arrived.emplace_back(left, total); });
        // With zero parts this loop does not run, so the single ending expected below must come
        // from Start itself.
        for (std::size_t i = 0; i < parts; ++i) {
            EXPECT_EQ(endings, 0) << "ended before part " << i;
            EXPECT_TRUE(fanIn->IsOpen());
            fanIn->Arrive();
        }
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(seen, nullptr);
        EXPECT_FALSE(fanIn->IsOpen());
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        // The progress callback gets the count left after each arrival, the last one included: two
        // parts give (1, 2) and then (0, 2).
        for (std::size_t i = 0; i < parts; ++i) expected.emplace_back(parts - 1 - i, parts);
        EXPECT_EQ(arrived, expected);
        fanIn->Arrive();  // a late part
        fanIn->Arrive(Failure("late"));
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(arrived.size(), parts);
    }
}

TEST_F(FanInTest, TheFirstFailureEndsItAndLaterPartsAreDropped) {
    std::vector<std::string> endings;
    int arrivals = 0;
    auto fanIn = FanIn::Start(
        4, [&](std::exception_ptr error) { endings.push_back(error ? What(error) : "ok"); },
        [&](std::size_t, std::size_t) { ++arrivals; });
    fanIn->Arrive();
    fanIn->Arrive(Failure("part 2 broke"));
    EXPECT_EQ(endings, std::vector<std::string>{"part 2 broke"});
    EXPECT_FALSE(fanIn->IsOpen());
    fanIn->Arrive(Failure("part 3 broke"));
    fanIn->Arrive();
    fanIn->Arrive();
    EXPECT_EQ(endings, std::vector<std::string>{"part 2 broke"});
    EXPECT_EQ(arrivals, 1);  // the failed part does not count as arrived
    // Only the one successful arrival lowered the count from 4; neither the failure nor the
    // dropped parts touched it.
    EXPECT_EQ(fanIn->Left(), 3u);
}

TEST_F(FanInTest, AbandonedItNeverEnds) {
    int endings = 0;
    auto fanIn = FanIn::Start(2, [&](std::exception_ptr) { ++endings; });
    fanIn->Arrive();
    fanIn->Abandon();
    fanIn->Arrive();
    fanIn->Arrive(Failure("after abandon"));
    EXPECT_EQ(endings, 0);
    EXPECT_FALSE(fanIn->IsOpen());

    // Abandoned from onArrived, as an operation released by its own progress callback is.
    std::shared_ptr<FanIn> self;
    // The lambda captures self by reference because the pointer is assigned only after Start
    // returns. The progress callback runs before the ending, so abandoning there suppresses the
    // ending even though no part is left.
    self = FanIn::Start(1, [&](std::exception_ptr) { ++endings; }, [&](std::size_t, std::size_t) { self->Abandon(); });
    self->Arrive();
    EXPECT_EQ(endings, 0);
}

TEST_F(FanInTest, PartsArrivingOnOtherThreadsEndItOnTheMainThread) {
    constexpr int kThreads = 8, kPerThread = 50;
    bool endedOnMain = false;
    int endings = 0;
    auto fanIn = FanIn::Start(kThreads * kPerThread, [&](std::exception_ptr error) {
        ++endings;
        endedOnMain = FrameLoop::IsMainThread() && !error;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([fanIn] {
            for (int i = 0; i < kPerThread; ++i) fanIn->Arrive();
        });
    // Joining first means that all 400 arrivals have been made before the checks, yet the count is
    // still 400 because the main thread has not taken them.
    for (auto& t : threads) t.join();
    EXPECT_EQ(endings, 0) << "the ending ran before the main thread took the arrivals";
    EXPECT_EQ(fanIn->Left(), static_cast<std::size_t>(kThreads * kPerThread));
    Tick();
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(endedOnMain);
    EXPECT_EQ(fanIn->Left(), 0u);
}

TEST_F(FanInTest, WhatTheEndingHoldsIsFreedOnceItEnds) {
    // Parts hold the fan-in; its ending often holds what owns the parts. Ending must break that cycle.
    auto owner = std::make_shared<tasks_test::LiveCounter>();
    std::weak_ptr<tasks_test::LiveCounter> weak = owner;
    // Both callbacks hold a copy of the owner, so the weak pointer expires only if ending releases
    // both. The fan-in itself is still alive at that check.
    auto fanIn = FanIn::Start(1, [owner](std::exception_ptr) {}, [owner](std::size_t, std::size_t) {});
    owner.reset();
    EXPECT_FALSE(weak.expired());
    fanIn->Arrive();
    EXPECT_TRUE(weak.expired());

    owner = std::make_shared<tasks_test::LiveCounter>();
    weak = owner;
    fanIn = FanIn::Start(3, [owner](std::exception_ptr) {});
    owner.reset();
    // No part has arrived here, so abandoning alone has to release the callback.
    fanIn->Abandon();
    EXPECT_TRUE(weak.expired());
}
