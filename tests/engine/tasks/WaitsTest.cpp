/*
 * Checks in which frame, stage, order and thread a waiting coroutine resumes, and how a
 * cancellation token ends its wait. A test starts a coroutine, which runs up to its first wait
 * inside the call, then advances frames with Tick and compares what the coroutine recorded. The
 * fixture's frame lasts 0.1 s, so a delay converts directly into frames: 1000 ms is 10 frames at
 * time scale 1. Many coroutines are detached and write to locals through references, so those
 * locals must live until the last continuation has run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TaskTestSupport.h"
#include "engine/tasks/Tasks.h"

using namespace engine;
using namespace engine::tasks;

namespace {
class WaitsTest : public tasks_test::FrameTest {
protected:
    // Frame and stage at which a coroutine continued.
    struct Resumed {
        std::int64_t frame = -1;
        std::optional<Stage> stage;
        // Lets one EXPECT_EQ check frame and stage together.
        bool operator==(const Resumed&) const = default;
    };
    static Resumed Now() { return {Time::FrameCount(), FrameLoop::Instance().CurrentStage()}; }
};

struct Recorder {
    std::vector<std::string> order;
    std::vector<std::int64_t> frames;
};

// The name is copied into the coroutine because the caller's temporary string is gone before it
// resumes; the recorder is only referenced and has to stay alive.
Task<> YieldTo(Stage stage, std::string name, Recorder& r) {
    co_await Yield(stage);
    r.order.push_back(name);
    r.frames.push_back(Time::FrameCount());
}
}  // namespace

TEST_F(WaitsTest, AYieldAskedBeforeItsStageRunsResumesThisFrameAndOneAskedDuringItWaitsForTheNext) {
    auto& loop = FrameLoop::Instance();
    Recorder r;
    const std::int64_t f = Frame() + 1;  // frame f runs next
    // Asked at FrameStart of frame f, for the later PostLateUpdate stage: same frame.
    loop.Post(Stage::FrameStart, [&] { YieldTo(Stage::PostLateUpdate, "early", r).Forget(); });
    // Asked while PostLateUpdate of frame f runs (as a deferred state change does): frame f + 1.
    loop.Post(Stage::PostLateUpdate, [&] { YieldTo(Stage::PostLateUpdate, "during", r).Forget(); });
    // Asked at FrameEnd of frame f for Update: frame f + 1.
    loop.Post(Stage::FrameEnd, [&] { YieldTo(Stage::Update, "after", r).Forget(); });
    Tick();
    EXPECT_EQ(r.order, (std::vector<std::string>{"early"}));
    EXPECT_EQ(r.frames, (std::vector<std::int64_t>{f}));
    Tick();
    // Both were asked in frame f and resume in f + 1. The one asked last comes first because
    // Update runs before PostLateUpdate: stage order outweighs the order of asking.
    EXPECT_EQ(r.order, (std::vector<std::string>{"early", "after", "during"}));
    EXPECT_EQ(r.frames, (std::vector<std::int64_t>{f, f + 1, f + 1}));
    // Asked between frames: the next frame's run.
    YieldTo(Stage::Update, "between", r).Forget();
    Tick();
    EXPECT_EQ(r.frames.back(), f + 2);
}

TEST_F(WaitsTest, ContinuationsForTheSameStageRunInTheOrderTheyWereQueuedFromAnyThread) {
    auto& loop = FrameLoop::Instance();
    Recorder r;
    YieldTo(Stage::PostLateUpdate, "task 1", r).Forget();
    loop.Post(Stage::PostLateUpdate, [&] { r.order.push_back("posted 2"); });
    YieldTo(Stage::PostLateUpdate, "task 3", r).Forget();
    // The coroutine starts on the worker, so its Yield queues from there. Joining each thread
    // straight away makes the queueing order equal to the order of these statements.
    std::thread([&] { YieldTo(Stage::PostLateUpdate, "worker task 4", r).Forget(); }).join();
    YieldTo(Stage::PostLateUpdate, "task 5", r).Forget();
    std::thread([&] { loop.Post(Stage::PostLateUpdate, [&] { r.order.push_back("worker posted 6"); }); }).join();
    YieldTo(Stage::PostLateUpdate, "task 7", r).Forget();
    Tick();
    EXPECT_EQ(r.order, (std::vector<std::string>{"task 1", "posted 2", "task 3", "worker task 4", "task 5",
                                                 "worker posted 6", "task 7"}));
}

// Work queued under a lock is noticed in every stage's queue, whichever stage the main thread schedules to next.
TEST_F(WaitsTest, WorkFromAnotherThreadKeepsItsPlaceInAStageTheMainThreadSchedulesToLater) {
    auto& loop = FrameLoop::Instance();
    Recorder r;
    YieldTo(Stage::PostLateUpdate, "task 1", r).Forget();
    std::thread([&] { loop.Post(Stage::PostLateUpdate, [&] { r.order.push_back("worker posted 2"); }); }).join();
    YieldTo(Stage::Update, "update task", r).Forget();
    YieldTo(Stage::PostLateUpdate, "task 3", r).Forget();
    Tick();
    // The Update task was queued third but runs first because its stage comes earlier. The three
    // PostLateUpdate entries keep their order, with the worker's entry between the two from the
    // main thread.
    EXPECT_EQ(r.order, (std::vector<std::string>{"update task", "task 1", "worker posted 2", "task 3"}));
}

// The main thread's buffer grows while work from other threads lands between its entries.
TEST_F(WaitsTest, ManyContinuationsKeepTheirOrderAcrossGrowthAndWorkFromAnotherThread) {
    auto& loop = FrameLoop::Instance();
    Recorder r, expected;
    for (int i = 0; i < 1000; ++i) {
        YieldTo(Stage::Update, "task " + std::to_string(i), r).Forget();
        expected.order.push_back("task " + std::to_string(i));
        // True for 0, 97, 194 and so on up to 970, so 11 posts from workers land among the 1000
        // tasks.
        if (i % 97 == 0) {
            std::string name = "posted after " + std::to_string(i);
            // The posted function copies the name, since the string goes out of scope before Tick
            // runs the function. The outer lambda may use references because the thread is joined
            // in the same statement.
            std::thread([&] { loop.Post(Stage::Update, [&r, name] { r.order.push_back(name); }); }).join();
            expected.order.push_back(name);
        }
    }
    Tick();
    EXPECT_EQ(r.order, expected.order);
}

// A thread that was the main thread before another was bound queues like any other thread.
TEST_F(WaitsTest, AThreadNoLongerBoundAsMainQueuesUnderTheLock) {
    auto& loop = FrameLoop::Instance();
    Recorder r;
    // Binding the worker takes the role away from the test's own thread, and the worker has ended
    // by the time the next line runs.
    std::thread([] { FrameLoop::BindMainThread(); }).join();
    EXPECT_FALSE(FrameLoop::IsMainThread());
    YieldTo(Stage::Update, "from the old main thread", r).Forget();
    EXPECT_EQ(loop.Pending(Stage::Update), 1u);  // counted among the locked items
    // Takes the role back before running a frame; the item queued in between must still be run.
    FrameLoop::BindMainThread();
    Tick();
    EXPECT_EQ(r.order, (std::vector<std::string>{"from the old main thread"}));
}

TEST_F(WaitsTest, NextFrameNeverResumesInTheFrameItWasAskedIn) {
    auto& loop = FrameLoop::Instance();
    std::vector<std::int64_t> frames;
    auto wait = [&]() -> Task<> {
        co_await NextFrame(Stage::Update);
        frames.push_back(Time::FrameCount());
    };
    // A plain Yield to Update asked at this point would resume in the same frame, as Update is
    // still to come. NextFrame must skip that run, so the first Tick records nothing.
    loop.Post(Stage::FrameStart, [&] { wait().Forget(); });  // next frame, before its Update
    Tick();
    EXPECT_TRUE(frames.empty());
    Tick();
    EXPECT_EQ(frames, (std::vector<std::int64_t>{Frame()}));
}

TEST_F(WaitsTest, DelayCountsScaledOrUnscaledTimeFromTheNextFrame) {
    struct Case {
        std::int64_t ms;
        double timeScale;
        bool ignoreTimeScale;
        std::int64_t expectedFrame;  // -1: never within 200 frames
    };
    // Each frame adds 0.1 s times the scale: 3000 ms at scale 2 needs 3 / 0.2 = 15 frames, and at
    // scale 0 it never ends unless the scale is ignored. A delay between two frames ends at the
    // later one, so 150 ms takes 2 frames.
    const Case cases[] = {
        {3000, 1.0, false, 30}, {3000, 2.0, false, 15}, {3000, 0.0, false, -1},
        {3000, 0.0, true, 30},  {100, 1.0, false, 1},   {150, 1.0, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at scale " << c.timeScale << " unscaled " << c.ignoreTimeScale);
        Time::SetTimeScale(c.timeScale);
        std::int64_t start = Frame();
        std::int64_t resumedAt = -1;
        CancellationTokenSource cts;
        auto wait = [&]() -> Task<> {
            // OrCancelled turns cancellation into a returned true instead of an exception, so
            // resumedAt stays at -1 when the wait was cut short.
            bool cancelled = co_await Delay(c.ms, c.ignoreTimeScale, Stage::Update, cts.Token()).OrCancelled();
            if (!cancelled) resumedAt = Time::FrameCount() - start;
        };
        auto t = wait();
        // The limit of 200 frames ends the loop for the paused case, whose delay never runs out.
        FrameLoop::Instance().RunUntil([&] { return t.IsDone(); }, 200);
        EXPECT_EQ(resumedAt, c.expectedFrame);
        // Ends the wait that is still pending in the paused case, so that its task is not
        // destroyed while running. For the other cases the task is already done and this changes
        // nothing.
        cts.Cancel();
        Tick();
        EXPECT_TRUE(t.IsDone());
    }
}

TEST_F(WaitsTest, DelayAcceptsChronoDurationsAndResumesAtItsStage) {
    using namespace std::chrono_literals;
    std::optional<Stage> stage;
    auto wait = [&]() -> Task<> {
        co_await Delay(1s, false, Stage::LateUpdate);
        stage = FrameLoop::Instance().CurrentStage();
    };
    auto t = wait();
    // One second is 10 frames, so nine must not be enough.
    Tick(9);
    EXPECT_FALSE(t.IsDone());
    Tick();
    EXPECT_TRUE(t.IsDone());
    EXPECT_EQ(stage, Stage::LateUpdate);
}

TEST_F(WaitsTest, DelayFramesResumesTheGivenNumberOfFramesLater) {
    std::int64_t resumed = -1;
    auto wait = [&]() -> Task<> {
        co_await DelayFrames(20, Stage::Update);
        resumed = Time::FrameCount();
    };
    const std::int64_t start = Frame();
    auto t = wait();
    Tick(19);
    EXPECT_EQ(resumed, -1);
    Tick();
    EXPECT_EQ(resumed, start + 20);

    // A count of zero does not suspend at all: the task is done without a frame.
    auto zero = []() -> Task<> { co_await DelayFrames(0); }();
    EXPECT_TRUE(zero.IsDone());
}

TEST_F(WaitsTest, WaitUntilTestsFirstSoAConditionThatHoldsCostsNoFrame) {
    bool ready = true;
    int tests = 0;
    auto pred = [&] {
        ++tests;
        return ready;
    };
    auto wait = [&]() -> Task<> { co_await WaitUntil(pred, Stage::Update); };
    auto already = wait();
    EXPECT_TRUE(already.IsDone());
    EXPECT_EQ(tests, 1);

    ready = false;
    tests = 0;
    auto later = wait();
    Tick(3);
    EXPECT_FALSE(later.IsDone());
    EXPECT_EQ(tests, 4);  // once at the call, then once per frame
    ready = true;
    Tick();
    EXPECT_TRUE(later.IsDone());
}

TEST_F(WaitsTest, APredicateThatThrowsEndsTheWaitWithItsException) {
    int calls = 0;
    auto pred = [&]() -> bool {
        // The first call happens when the wait is asked and the next two in the two frames below,
        // so the exception is thrown in the second frame and ends the task there.
        if (++calls == 3) throw std::runtime_error("predicate broke");
        return false;
    };
    auto wait = [&]() -> Task<> { co_await WaitUntil(pred); };
    auto t = wait();
    Tick(2);
    ASSERT_TRUE(t.IsDone());
    EXPECT_THROW(t.GetResult(), std::runtime_error);
}

TEST_F(WaitsTest, CancellingAWaitEndsItInBothForms) {
    using Make = std::function<Task<bool>(CancellationToken, bool suppress)>;
    // Reduces both forms to one answer, true if the wait was cancelled: the suppressed form
    // returns it, the throwing form is caught and translated. The awaitable is a by-value
    // parameter so that it lives in the coroutine frame for as long as the wait does.
    auto run = [](auto awaitable, bool suppress) -> Task<bool> {
        if (suppress) co_return co_await std::move(awaitable).OrCancelled();
        try {
            co_await std::move(awaitable);
        } catch (const OperationCanceled&) {
            co_return true;
        }
        co_return false;
    };
    std::vector<std::pair<std::string, Make>> waits = {
        {"Delay", [&](CancellationToken t, bool s) { return run(Delay(60'000, false, Stage::Update, t), s); }},
        {"Delay at scale 0", [&](CancellationToken t, bool s) {
             // At scale 0 this delay makes no progress, so only the token can end it. The loop
             // below sets the scale back to 1 after each use.
             Time::SetTimeScale(0);
             return run(Delay(100, false, Stage::Update, t), s);
         }},
        {"DelayFrames", [&](CancellationToken t, bool s) { return run(DelayFrames(1000, Stage::Update, t), s); }},
        {"WaitUntil", [&](CancellationToken t, bool s) {
             return run(WaitUntil([] { return false; }, Stage::Update, t), s);
         }},
        {"NextFrame", [&](CancellationToken t, bool s) { return run(NextFrame(Stage::LateUpdate, t), s); }},
        {"Yield", [&](CancellationToken t, bool s) { return run(Yield(Stage::LateUpdate, t), s); }},
    };
    for (auto& [name, make] : waits) {
        for (bool suppress : {false, true}) {
            SCOPED_TRACE(name + (suppress ? " suppressed" : " throwing"));
            CancellationTokenSource cts;
            auto task = make(cts.Token(), suppress);
            // Cancels at the start of the frame, ahead of LateUpdate. The Yield case would
            // otherwise resume normally in this very frame and return false.
            FrameLoop::Instance().Post(Stage::FrameStart, [&] { cts.Cancel(); });
            Tick();
            ASSERT_TRUE(task.IsDone());
            EXPECT_TRUE(task.GetResult());
            Time::SetTimeScale(1);

            // Cancelled before the wait starts: it ends at once, without a frame.
            auto early = make(CancellationToken::Canceled(), suppress);
            // Checked without a Tick: with a token that is already cancelled, the task must be
            // finished when the call returns.
            ASSERT_TRUE(early.IsDone());
            EXPECT_TRUE(early.GetResult());
            Time::SetTimeScale(1);
        }
    }
    // Not cancelled: the suppressed form gives false.
    CancellationTokenSource cts;
    auto quiet = run(DelayFrames(1, Stage::Update, cts.Token()), true);
    Tick();
    ASSERT_TRUE(quiet.IsDone());
    EXPECT_FALSE(quiet.GetResult());
}

TEST_F(WaitsTest, ResumeOnMainThreadFromAWorkerContinuesAtTheMainThreadsUpdate) {
    std::atomic<bool> started{false};
    std::optional<Resumed> at;
    bool onMain = false;
    auto body = [&]() -> Task<> {
        co_await ResumeOnMainThread();
        onMain = FrameLoop::IsMainThread();
        at = Now();
    };
    // An optional lets the worker create the task in place while the main thread keeps ownership
    // and checks it after the join.
    std::optional<Task<>> task;
    std::thread([&] {
        task.emplace(body());  // starts on the worker, switches over
        started = true;
    }).join();
    ASSERT_TRUE(started);
    // The body left the worker at its first await and has no thread to continue on until the main
    // thread runs a frame.
    EXPECT_FALSE(task->IsDone());
    Tick();
    ASSERT_TRUE(task->IsDone());
    EXPECT_TRUE(onMain);
    EXPECT_EQ(at, (Resumed{Frame(), Stage::Update}));

    // Already on the main thread: continues at once.
    auto here = []() -> Task<bool> {
        co_await ResumeOnMainThread();
        co_return FrameLoop::IsMainThread();
    }();
    ASSERT_TRUE(here.IsDone());
    EXPECT_TRUE(here.GetResult());
}

TEST_F(WaitsTest, WaitsAskedForOnAWorkerThreadResumeOnTheMainThreadAtTheirStage) {
    bool ready = false;
    std::vector<std::pair<std::string, bool>> resumed;
    auto delay = [&]() -> Task<> {
        co_await Delay(200, false, Stage::LateUpdate);
        resumed.emplace_back("delay", FrameLoop::IsMainThread());
    };
    auto until = [&]() -> Task<> {
        co_await WaitUntil([&] { return ready; }, Stage::Update);
        resumed.emplace_back("until", FrameLoop::IsMainThread());
    };
    std::optional<Task<>> a, b;
    std::thread([&] {
        a.emplace(delay());
        b.emplace(until());
    }).join();
    // Neither wait can end in this frame: the delay of 200 ms needs two frames, and the condition
    // is still false.
    Tick();
    EXPECT_TRUE(resumed.empty());
    // A plain bool is enough here, since the worker has been joined and the predicate is tested on
    // the main thread.
    ready = true;
    Tick();
    EXPECT_TRUE(a->IsDone());
    EXPECT_TRUE(b->IsDone());
    // Both finish in the second frame. The delay was started first but is recorded last, because
    // LateUpdate follows Update.
    EXPECT_EQ(resumed, (std::vector<std::pair<std::string, bool>>{{"until", true}, {"delay", true}}));
}

namespace {
// Starts a routine from its own OnUpdate / OnLateUpdate, once.
class Starter : public Component {
public:
    std::function<void()> onUpdate, onLateUpdate;

protected:
    void OnUpdate() override {
        // Taking the function out before calling it makes it run once, and the local copy keeps
        // its captures alive during the call.
        if (auto fn = std::exchange(onUpdate, nullptr)) fn();
    }
    void OnLateUpdate() override {
        if (auto fn = std::exchange(onLateUpdate, nullptr)) fn();
    }
};
}  // namespace

TEST_F(WaitsTest, AWaitAskedFromAComponentHookOfItsOwnStageResumesInTheNextFrame) {
    // The components' hooks are part of their stage: a wait for that stage asked from one of them is
    // asked while the stage runs, whatever kind of wait it is.
    auto& starter = Scenes::CreateObject("starter").Add<Starter>();
    Tick();  // started
    std::vector<std::pair<std::string, std::int64_t>> resumed;
    auto record = [&](std::string name) { resumed.emplace_back(std::move(name), Time::FrameCount()); };
    auto yieldTo = [&](Stage stage, std::string name) -> Task<> {
        co_await Yield(stage);
        record(name);
    };
    bool ready = false;
    auto waitUntil = [&](Stage stage, std::string name) -> Task<> {
        co_await WaitUntil([&] { return ready; }, stage);
        record(name);
    };
    starter.onUpdate = [&] {
        yieldTo(Stage::Update, "yield from OnUpdate").Forget();
        FrameLoop::Instance().Post(Stage::Update, [&] { record("post from OnUpdate"); });
        // The condition is still false here, so the wait suspends. If ready were set before this
        // line, the wait would end inside the call and record frame f.
        waitUntil(Stage::Update, "wait from OnUpdate").Forget();
        ready = true;  // holds from the stage's own run on
        yieldTo(Stage::LateUpdate, "later stage from OnUpdate").Forget();
    };
    starter.onLateUpdate = [&] { yieldTo(Stage::LateUpdate, "yield from OnLateUpdate").Forget(); };
    const std::int64_t f = Frame() + 1;
    Tick();
    // Only the LateUpdate request made during Update still finds its stage ahead in frame f. The
    // others were asked while their own stage ran.
    EXPECT_EQ(resumed, (std::vector<std::pair<std::string, std::int64_t>>{{"later stage from OnUpdate", f}}));
    Tick();
    // In the next frame the three Update entries come in the order they were asked, whatever their
    // kind, and the LateUpdate one follows with its later stage.
    EXPECT_EQ(resumed, (std::vector<std::pair<std::string, std::int64_t>>{{"later stage from OnUpdate", f},
                                                                          {"yield from OnUpdate", f + 1},
                                                                          {"post from OnUpdate", f + 1},
                                                                          {"wait from OnUpdate", f + 1},
                                                                          {"yield from OnLateUpdate", f + 1}}));
}

TEST_F(WaitsTest, WaitUntilAFrameCountResumesAtThatFramesStage) {
    const std::int64_t target = Frame() + 5;
    std::optional<Resumed> at;
    auto wait = [&]() -> Task<> {
        co_await WaitUntil([&] { return Time::FrameCount() >= target; }, Stage::LateUpdate);
        at = Now();
    };
    auto t = wait();
    // Four frames reach target - 1, so the condition first holds in the fifth.
    Tick(4);
    EXPECT_FALSE(at);
    Tick();
    EXPECT_EQ(at, (Resumed{target, Stage::LateUpdate}));
}

TEST_F(WaitsTest, AScaledDelayFollowsTheTimeScaleOfEveryFrameItCounts) {
    // 1 s: 5 frames at scale 1 give 0.5 s, 5 paused frames nothing, then 10 frames at scale 0.5.
    std::optional<Resumed> at;
    auto wait = [&]() -> Task<> {
        co_await Delay(1000, false, Stage::Update);
        at = Now();
    };
    const std::int64_t start = Frame();
    auto t = wait();
    Tick(5);
    Time::SetTimeScale(0);
    Tick(5);
    Time::SetTimeScale(0.5);
    // The count stands at 0.5 s after the first five frames and the pause; nine frames of 0.05 s
    // bring it to 0.95 s. The tenth reaches 1 s, which is frame 5 + 5 + 10 = 20 from the start.
    Tick(9);
    EXPECT_FALSE(at);
    Tick();
    EXPECT_EQ(at, (Resumed{start + 20, Stage::Update}));
}

TEST_F(WaitsTest, ASourceDisposedFiveSecondsAfterItsCancellationLeavesItsTokenCancelled) {
    auto source = std::make_shared<CancellationTokenSource>();
    CancellationToken token = source->Token();
    // The token is passed as a parameter rather than captured, because the temporary closure is
    // gone while the coroutine still waits.
    auto holder = [](CancellationToken t) -> Task<bool> {
        co_return co_await DelayFrames(1000, Stage::Update, t).OrCancelled();
    }(token);
    source->Cancel();
    // The shared pointer parameter keeps the source alive inside the detached coroutine until the
    // delay has passed.
    [](std::shared_ptr<CancellationTokenSource> s) -> Task<> {
        co_await Delay(5000, false, Stage::Update);
        s->Dispose();
    }(source).Forget();
    Tick();
    ASSERT_TRUE(holder.IsDone());
    EXPECT_TRUE(holder.GetResult());
    // The delay of 5000 ms is 50 frames. One has run already, so this brings it to 49 and the
    // source must not be disposed yet; the single Tick further down is the fiftieth.
    Tick(48);
    EXPECT_FALSE(source->IsDisposed());
    bool late = false;
    auto reg = token.Register([&] { late = true; });  // cancelled, not disposed: runs at once
    EXPECT_TRUE(late);
    Tick();
    EXPECT_TRUE(source->IsDisposed());
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(WaitsTest, AFrameCountedWaitTiedToAnObjectEndsWhenTheObjectGoesFirst) {
    // Wait 20 frames, cancelled when the form is destroyed; then destroy the form if it is still there.
    for (bool destroyedMeanwhile : {false, true}) {
        SCOPED_TRACE(destroyedMeanwhile ? "destroyed during the wait" : "still there");
        auto& form = Scenes::CreateObject("form");
        auto& view = form.Add<Component>();
        int destroyCalls = 0;
        std::optional<bool> cancelled;
        // The target is held as a Ref, which tests false once the object is destroyed, so the
        // coroutine can check it after the wait.
        auto closeLater = [&](Ref<SceneObject> target, CancellationToken token) -> Task<> {
            bool wasCancelled = co_await DelayFrames(20, Stage::Update, token).OrCancelled();
            cancelled = wasCancelled;
            if (!wasCancelled && target) {
                ++destroyCalls;
                Destroy(target.Get());
            }
        };
        const std::int64_t start = Frame();
        closeLater(Ref<SceneObject>(form), DestroyToken(view)).Forget();
        // The checks after the frames use this Ref, since the plain reference to the form is not
        // usable once the object has been destroyed.
        Ref<SceneObject> formRef(form);
        Tick(10);
        // Halfway through the wait, destroying the form cancels the token of its component, so the
        // coroutine skips its own Destroy call.
        if (destroyedMeanwhile) Destroy(&form);
        Tick(10);
        ASSERT_TRUE(cancelled.has_value());
        EXPECT_EQ(*cancelled, destroyedMeanwhile);
        EXPECT_EQ(destroyCalls, destroyedMeanwhile ? 0 : 1);
        // Empty in both rounds: either the test destroyed the form after 10 frames, or the
        // coroutine did in frame 20, the last one run here.
        EXPECT_FALSE(formRef);
        EXPECT_EQ(Frame() - start, 20);
        EXPECT_TRUE(Errors().empty());
    }
}
