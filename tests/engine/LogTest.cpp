/*
 * Checks how log lines reach subscribers: from many threads, past a handler that throws, and while
 * a handler is being removed. The tests read their results straight after a Log call or after
 * joining the writers, so they depend on delivery being finished when the Log call returns.
 * Subscriptions are process-wide and the handlers capture locals by reference, so each one has to
 * be removed before its test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"

using namespace engine;

TEST(LogStreamTest, SubscribersSeeEveryLineFromEightThreadsExactlyOnce) {
    Log::SetConsoleEnabled(false);
    std::mutex m;
    std::map<std::string, int> counts;
    std::vector<LogType> types;
    auto id = LogStream::Subscribe([&](const std::string& cond, const std::string&, LogType type) {
        // Lines arrive from eight writer threads, so the handler guards its own containers and
        // does not count on calls being serialised.
        std::lock_guard lock(m);
        counts[cond]++;
        if (types.size() < 3) types.push_back(type);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // Every text is unique, such as "t3:17", which gives 8 * 5000 = 40000 keys. A lost
            // line makes the map smaller, and a repeated one raises a count above 1.
            for (int i = 0; i < 5000; ++i) Log::Info("t" + std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    LogStream::Unsubscribe(id);
    EXPECT_EQ(counts.size(), 8u * 5000u);
    for (auto& [k, v] : counts) ASSERT_EQ(v, 1) << k;
    Log::Info("after");
    EXPECT_EQ(counts.count("after"), 0u);
}

TEST(LogStreamTest, ThrowingSubscriberDoesNotStopOthersOrCaller) {
    Log::SetConsoleEnabled(false);
    auto bad = LogStream::Subscribe([](const std::string&, const std::string&, LogType) { throw std::runtime_error("x"); });
    std::vector<std::pair<std::string, LogType>> seen;
    auto good = LogStream::Subscribe([&](const std::string& c, const std::string&, LogType t) { seen.emplace_back(c, t); });
    EXPECT_NO_THROW(Log::Warning("w"));
    EXPECT_NO_THROW(Log::Error("e"));
    Log::Assertion("a");
    Log::Exception(std::runtime_error("boom"));
    LogStream::Unsubscribe(bad);
    LogStream::Unsubscribe(good);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::pair<std::string, LogType>{"w", LogType::Warning}));
    EXPECT_EQ(seen[1].second, LogType::Error);
    EXPECT_EQ(seen[2].second, LogType::Assert);
    EXPECT_EQ(seen[3].second, LogType::Exception);
    EXPECT_NE(seen[3].first.find("boom"), std::string::npos);
}

TEST(LogStreamTest, SubscriberMayUnsubscribeItselfWhileCalled) {
    Log::SetConsoleEnabled(false);
    int calls = 0;
    // Declared before Subscribe so that the handler can capture it by reference. It holds the real
    // id by the time the first line is logged.
    LogStream::Id id = 0;
    id = LogStream::Subscribe([&](const std::string&, const std::string&, LogType) {
        ++calls;
        // Here Unsubscribe must not wait for the running call to end, because it would be waiting
        // for itself.
        LogStream::Unsubscribe(id);
    });
    Log::Info("one");
    Log::Info("two");
    EXPECT_EQ(calls, 1);
}

// A handler running on another thread holds Unsubscribe until it returns, so what the handler uses may be
// freed as soon as Unsubscribe returns (the test kit's log capture relies on it).
TEST(LogStreamTest, UnsubscribeWaitsForACallUnderWayOnAnotherThread) {
    Log::SetConsoleEnabled(false);
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<int> calls{0};
    auto id = LogStream::Subscribe([&](const std::string&, const std::string&, LogType) {
        ++calls;
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        // The wait gives up the mutex, so the test can lock it to set the flag. The limit of 10
        // seconds ends the handler even if the release never comes.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    });
    std::thread writer([] { Log::Info("slow"); });
    {
        std::unique_lock lock(m);
        // The handler must be inside its call before the unsubscriber starts. Otherwise
        // Unsubscribe could find no call to wait for and return at once.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    std::atomic<bool> returned{false};
    std::thread unsubscriber([&] {
        LogStream::Unsubscribe(id);
        returned = true;
    });
    // Gives an Unsubscribe that does not wait the time to return and be noticed, well within the
    // handler's 10 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned.load()) << "Unsubscribe returned while the handler ran";
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    unsubscriber.join();
    writer.join();
    EXPECT_TRUE(returned.load());
    Log::Info("after");
    EXPECT_EQ(calls.load(), 1);
}

TEST(LogStreamTest, CurrentExceptionLogsTheCaughtErrorOrWhereANonStandardOneCameFrom) {
    Log::SetConsoleEnabled(false);
    std::vector<std::pair<std::string, LogType>> seen;
    auto id = LogStream::Subscribe([&](const std::string& c, const std::string&, LogType t) { seen.emplace_back(c, t); });
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // Takes no exception argument, so it has to be called inside the catch block, where the
        // error is still the current one.
        Log::CurrentException("in a test");
    }
    try {
        // An int has no what(), so the logged text is built from the caller's words: "non-standard
        // exception " followed by "in a test".
        throw 42;
    } catch (...) {
        Log::CurrentException("in a test");
    }
    LogStream::Unsubscribe(id);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, LogType::Exception);
    EXPECT_NE(seen[0].first.find("boom"), std::string::npos) << seen[0].first;
    EXPECT_EQ(seen[1], (std::pair<std::string, LogType>{"non-standard exception in a test", LogType::Exception}));
}
