/*
 * Checks how a cancellation travels from a source through its tokens to registered callbacks, and
 * from a destroyed component or object to the routines it hosts. The first tests call Cancel and
 * Dispose directly and need no frames, though one uses a second thread to catch a callback in
 * progress. The later ones depend on Tick, because Destroy takes effect during a frame and
 * routines resume there. State lives with the source, and tokens keep reporting it after the
 * source is disposed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TaskTestSupport.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/tasks/Tasks.h"

using namespace engine;
using namespace engine::tasks;

namespace {
class CancellationTest : public tasks_test::FrameTest {};
}  // namespace

TEST_F(CancellationTest, CallbacksRunOnceInRegistrationOrderAndLateOnesRunAtOnce) {
    CancellationTokenSource cts;
    auto token = cts.Token();
    std::vector<std::string> calls;
    auto a = token.Register([&] { calls.push_back("a"); });
    auto b = token.Register([&] { calls.push_back("b"); });
    auto removed = token.Register([&] { calls.push_back("removed"); });
    // Disposed before Cancel, so "removed" must be missing from the final list.
    removed.Dispose();
    EXPECT_FALSE(token.IsCancellationRequested());
    cts.Cancel();
    // The second Cancel does nothing; otherwise "a" and "b" would be listed twice.
    cts.Cancel();
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_THROW(token.ThrowIfCancellationRequested(), OperationCanceled);
    // The token is already cancelled, so the callback runs inside Register and the returned
    // registration has nothing left to wait for.
    auto late = token.Register([&] { calls.push_back("late"); });
    EXPECT_FALSE(late.IsActive());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "late"}));

    // A default token has no source and cannot become cancelled, so its callback is dropped, not
    // run.
    CancellationToken none;
    EXPECT_FALSE(none.CanBeCanceled());
    EXPECT_FALSE(none.Register([&] { calls.push_back("never"); }).IsActive());
}

TEST_F(CancellationTest, AllCallbacksRunBeforeTheFirstFailureIsRethrown) {
    CancellationTokenSource cts;
    std::vector<std::string> calls;
    auto a = cts.Token().Register([&] { throw std::runtime_error("first"); });
    auto b = cts.Token().Register([&] { calls.push_back("b"); });
    auto c = cts.Token().Register([&] { throw std::runtime_error("second"); });
    try {
        cts.Cancel();
        FAIL() << "Cancel should rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // "b" sits between the two throwing callbacks, which shows that the first failure did not stop
    // the rest. The later "second" failure is not the one the caller sees.
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST_F(CancellationTest, ADisposedSourceRefusesCancelButItsTokensKeepTheirState) {
    CancellationTokenSource cancelled;
    auto token = cancelled.Token();
    cancelled.Cancel();
    cancelled.Dispose();
    cancelled.Dispose();
    EXPECT_TRUE(cancelled.IsDisposed());
    EXPECT_TRUE(token.IsCancellationRequested());  // seen cancelled, not disposed
    EXPECT_THROW(cancelled.Cancel(), std::logic_error);

    // Disposing without cancelling drops the callbacks: the token stays uncancelled and new
    // registrations are inactive.
    CancellationTokenSource quiet;
    bool called = false;
    auto reg = quiet.Token().Register([&] { called = true; });
    quiet.Dispose();
    EXPECT_THROW(quiet.Cancel(), std::logic_error);
    EXPECT_FALSE(called);
    EXPECT_FALSE(quiet.Token().IsCancellationRequested());
    EXPECT_FALSE(quiet.Token().Register([&] { called = true; }).IsActive());
}

TEST_F(CancellationTest, DisposingARegistrationWaitsForItsCallbackRunningOnAnotherThread) {
    CancellationTokenSource cts;
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackDone{false};
    auto reg = cts.Token().Register([&] {
        inCallback = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        callbackDone = true;
    });
    // The wait below makes sure the callback has begun. Without it, Dispose could remove the
    // callback before it ran, and callbackDone would stay false.
    std::thread canceller([&] { cts.Cancel(); });
    while (!inCallback) std::this_thread::yield();
    reg.Dispose();
    EXPECT_TRUE(callbackDone);  // Dispose returned only after the callback finished
    // Destroying a thread that is still joinable ends the program, and the thread uses locals of
    // this test.
    canceller.join();
}

TEST_F(CancellationTest, DestroyTokenIsCancelledWhenItsComponentIsDestroyed) {
    auto& object = Scenes::CreateObject("host");
    auto& host = object.Add<Component>();
    auto token = DestroyToken(host);
    EXPECT_EQ(DestroyToken(host), token);  // one source per component
    EXPECT_FALSE(token.IsCancellationRequested());
    // Destroy is deferred, so a Tick has to pass before the token changes; DestroyNow below needs
    // none.
    Destroy(&host);
    Tick();
    EXPECT_TRUE(token.IsCancellationRequested());
    auto& other = object.Add<Component>();
    DestroyNow(&other);
    // The token is first asked for after the destruction and comes back already cancelled.
    EXPECT_TRUE(DestroyToken(other).IsCancellationRequested());
}

namespace {
struct Releases {
    int count = 0;
};
// Its destructor counts how often a routine's locals are released, whichever way the routine ends.
struct ReleaseOnExit {
    Releases& r;
    ~ReleaseOnExit() { ++r.count; }
};

// The loop has no exit of its own; cancelling the token ends it at the co_await. The references
// are kept across frames, so their targets must outlive the routine.
Task<> PollEveryFrame(CancellationToken token, Releases& releases, int& frames) {
    ReleaseOnExit guard{releases};
    for (;;) {
        co_await NextFrame(Stage::Update, token);
        ++frames;
    }
}
}  // namespace

TEST_F(CancellationTest, AHostedRoutineEndsWhenItsHostIsDestroyedAndReleasesWhatItHeld) {
    auto& object = Scenes::CreateObject("host");
    auto& host = object.Add<Component>();
    Releases releases;
    int frames = 0;
    StartHosted(host, [&](CancellationToken token) { return PollEveryFrame(token, releases, frames); });
    Tick(3);
    EXPECT_EQ(frames, 3);
    Destroy(&object);
    Tick(3);
    // Allows one more frame, since the routine may still run in the tick that carries out the
    // destruction.
    EXPECT_LE(frames, 4);
    EXPECT_EQ(releases.count, 1);
    EXPECT_TRUE(Errors().empty());  // ending by cancellation is no failure

    auto& gone = Scenes::CreateObject("gone").Add<Component>();
    DestroyNow(&gone);
    StartHosted(gone, [&](CancellationToken token) { return PollEveryFrame(token, releases, frames); });
    // Had the routine started and then been cancelled, its guard would have raised the count to 2.
    EXPECT_EQ(releases.count, 1);  // never started
}
