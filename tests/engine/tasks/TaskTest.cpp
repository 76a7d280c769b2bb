/*
 * Exercises the coroutine task type: eager start, results and exceptions passed to an awaiter or
 * owner, failures that nobody observed, and long await chains that must not deepen the stack.
 * Small coroutines at the top supply the different outcomes, and Tick runs the frames that resume
 * those suspended in Yield. Operations with IsDone and OnCompleted are awaited too, and completing
 * one resumes its waiter inside the call, without a frame. The captured error log tells an
 * observed failure from an unobserved one.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TaskTestSupport.h"
#include "engine/tasks/Tasks.h"

using namespace engine;
using namespace engine::tasks;
using tasks_test::LiveCounter;
using tasks_test::TestOperation;

namespace {
class TaskTest : public tasks_test::FrameTest {};

// The coroutine keeps a reference to steps across its suspension, so the caller's vector must
// outlive the task.
Task<int> YieldThenReturn(int value, std::vector<std::string>& steps) {
    steps.push_back("start");
    co_await Yield(Stage::Update);
    steps.push_back("resumed");
    co_return value;
}

Task<int> YieldThenThrow() {
    co_await Yield(Stage::Update);
    throw std::runtime_error("inner failed");
}

Task<int> ReturnAtOnce(int v) { co_return v; }

// The message is taken by value because, with yieldFirst set, the coroutine still needs it after
// the caller's temporary string is gone.
Task<> Fail(std::string what, bool yieldFirst) {
    LiveCounter guard;
    if (yieldFirst) co_await Yield(Stage::Update);
    throw std::runtime_error(what);
}

Task<> WaitFor(TestOperation& op) { co_await op; }

// The awaited task is freed as soon as it has finished, so the chain is not torn down recursively.
Task<> Forward(Task<> inner) {
    Task<> awaited = std::move(inner);
    co_await awaited;
    awaited = {};
}
}  // namespace

TEST_F(TaskTest, StartsEagerlyAndRunsSynchronouslyUntilItsFirstSuspension) {
    std::vector<std::string> steps;
    auto task = YieldThenReturn(5, steps);
    EXPECT_EQ(steps, (std::vector<std::string>{"start"}));
    EXPECT_FALSE(task.IsDone());
    Tick();
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "resumed"}));
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.GetResult(), 5);
}

TEST_F(TaskTest, ValueAndExceptionReachTheAwaitingTask) {
    std::vector<std::string> steps;
    std::vector<std::string> seen;
    // The captures live in the closure, not in the coroutine frame, so the lambda is kept in a
    // named variable that outlives the task it returns.
    auto body = [&]() -> Task<> {
        int v = co_await YieldThenReturn(7, steps);
        seen.push_back("value " + std::to_string(v));
        try {
            co_await YieldThenThrow();
        } catch (const std::runtime_error& e) {
            seen.push_back(std::string("caught ") + e.what());
        }
        seen.push_back("sync " + std::to_string(co_await ReturnAtOnce(3)));
    };
    auto outer = body();
    // Each of the two yielding tasks takes one frame: the second yield is asked while Update runs
    // and so waits for the next frame. ReturnAtOnce adds none, which leaves the third frame as
    // slack.
    Tick(3);
    ASSERT_TRUE(outer.IsDone());
    EXPECT_NO_THROW(outer.GetResult());
    EXPECT_EQ(seen, (std::vector<std::string>{"value 7", "caught inner failed", "sync 3"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TaskTest, ResultIsTakenOnceAndAnExceptionIsRethrownToTheOwner) {
    auto ok = ReturnAtOnce(9);
    EXPECT_EQ(ok.GetResult(), 9);
    // The first call took the value away, so a second one is a usage error, reported as
    // logic_error rather than as a failure of the task.
    EXPECT_THROW(ok.GetResult(), std::logic_error);

    auto failing = YieldThenThrow();
    // Asking too early throws but leaves the task intact: after the Tick the same task delivers
    // its own runtime_error.
    EXPECT_THROW(failing.GetResult(), std::logic_error);  // not finished yet
    Tick();
    EXPECT_THROW(failing.GetResult(), std::runtime_error);
    EXPECT_TRUE(Errors().empty());  // observed: nothing to report
}

TEST_F(TaskTest, EachFailedDetachedTaskWritesOneUnobservedErrorLine) {
    // This task has already failed when Forget is called, so its line is in the log before the
    // first Tick. The next one fails only after its yield, which is why the log is checked twice.
    Fail("failed before detaching", false).Forget();
    Fail("failed after detaching", true).Forget();
    // With no captures, the coroutine needs nothing from the temporary closure, which is gone by
    // the time the body resumes.
    []() -> Task<> { co_await Yield(Stage::Update); }().Forget();  // succeeds: no line
    []() -> Task<> {
        co_await Yield(Stage::Update);
        throw OperationCanceled();  // a cancelled routine did not fail: no line
    }().Forget();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unobserved task exception: failed before detaching"}));
    Tick(3);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unobserved task exception: failed before detaching",
                                                  "Unobserved task exception: failed after detaching"}));
    EXPECT_EQ(LiveCounter::alive, 0);  // detached frames free themselves
}

TEST_F(TaskTest, AFinishedFailureThatNobodyAwaitedIsReportedWhenTheTaskGoesAway) {
    { auto dropped = Fail("never awaited", false); }
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unobserved task exception: never awaited"}));
}

TEST_F(TaskTest, AMillionSynchronouslyCompletingAwaitsDoNotGrowTheStack) {
    constexpr int kCount = 1'000'000;
    auto finishedTasks = []() -> Task<long> {
        long sum = 0;
        // Each awaited task is finished before the await begins. If continuing cost even one
        // nested call per round, a million rounds would exhaust the stack.
        for (int i = 0; i < kCount; ++i) sum += co_await ReturnAtOnce(1);
        co_return sum;
    }();
    ASSERT_TRUE(finishedTasks.IsDone());
    EXPECT_EQ(finishedTasks.GetResult(), kCount);

    // Operations that are not done when asked, but complete while the callback is being registered.
    struct CompletesOnRegistration {
        bool IsDone() const { return false; }
        // Calls back before returning, so the coroutine is told to continue while it is still
        // suspending. Resuming it from inside this call would nest one level deeper per round.
        void OnCompleted(std::function<void()> fn) { fn(); }
    };
    auto operations = []() -> Task<int> {
        int n = 0;
        for (int i = 0; i < kCount; ++i) {
            CompletesOnRegistration op;
            co_await op;
            ++n;
        }
        co_return n;
    }();
    ASSERT_TRUE(operations.IsDone());
    EXPECT_EQ(operations.GetResult(), kCount);
}

TEST_F(TaskTest, AMillionNestedAwaitsFinishingInOneGoDoNotGrowTheStack) {
    constexpr int kDepth = 1'000'000;
    TestOperation op;
    Task<> chain = WaitFor(op);
    // Each Forward starts at once and suspends on the task it was given, so the loop leaves a
    // million pending levels that all depend on the single operation. That operation is declared
    // before the chain and therefore outlives it.
    for (int i = 0; i < kDepth; ++i) chain = Forward(std::move(chain));
    ASSERT_FALSE(chain.IsDone());
    op.Complete();  // the innermost finishes; each finish hands over to the next level
    EXPECT_TRUE(chain.IsDone());
}

TEST_F(TaskTest, AwaitsOperationsOfTheAsyncOperationProtocol) {
    TestOperation op;
    op.value = 41;
    int seen = 0;
    bool sameObject = false;
    auto lvalueBody = [&]() -> Task<> {
        // Awaiting an lvalue operation gives back a reference to that same object, so its result
        // is read without a copy.
        auto& r = co_await op;
        sameObject = (&r == &op);
        seen = r.value + 1;
    };
    auto lvalue = lvalueBody();
    EXPECT_FALSE(lvalue.IsDone());
    op.Complete();
    EXPECT_TRUE(lvalue.IsDone());
    EXPECT_TRUE(sameObject);
    EXPECT_EQ(seen, 42);

    auto done = []() -> Task<int> {
        TestOperation finished;
        finished.value = 3;
        finished.Complete();
        TestOperation moved = co_await std::move(finished);  // a temporary is handed back
        co_return moved.value;
    }();
    ASSERT_TRUE(done.IsDone());
    EXPECT_EQ(done.GetResult(), 3);

    // Completed from another thread through the main thread's queue: resumes on the main thread.
    TestOperation remote;
    bool onMain = false;
    auto waiterBody = [&]() -> Task<> {
        co_await remote;
        onMain = FrameLoop::IsMainThread();
    };
    auto waiter = waiterBody();
    // The worker only posts the completion; join returns before the Tick that runs it.
    // TestOperation has no lock, so its members must not be used from two threads at once.
    std::thread([&] { FrameLoop::Instance().Post(Stage::Update, [&] { remote.Complete(); }); }).join();
    Tick();
    EXPECT_TRUE(waiter.IsDone());
    EXPECT_TRUE(onMain);
}

TEST_F(TaskTest, ATaskFinishedOnAnotherThreadHandsItsValueToTheAwaiter) {
    // The inner task continues on a worker thread; the outer awaits it concurrently.
    std::atomic<bool> go{false};
    TestOperation gate;
    auto innerBody = [&]() -> Task<int> {
        co_await gate;
        co_return 11;
    };
    auto inner = innerBody();
    std::thread worker([&] {
        while (!go) std::this_thread::yield();
        gate.Complete();
    });
    auto outerBody = [&]() -> Task<int> { co_return co_await inner + 1; };
    auto outer = outerBody();
    // The worker is released only once both coroutines are suspended, so registering with the gate
    // cannot overlap with completing it.
    go = true;
    worker.join();
    // No Tick is needed: completing the gate ran the inner task and then the outer one to their
    // ends on the worker, giving 11 + 1 = 12.
    ASSERT_TRUE(outer.IsDone());
    EXPECT_EQ(outer.GetResult(), 12);
}

TEST_F(TaskTest, ATaskDestroyedWhileRunningIsCaught) {
    auto pending = [] { return []() -> Task<> { co_await Yield(Stage::Update); }(); };
    // What happens to a pending task on destruction depends on this setting, so the test covers
    // whichever form applies. The death check runs its statement in a child process, which leaves
    // this one running.
    if (detail::PendingDestroyIsFatal()) {
        EXPECT_DEATH({ auto t = pending(); }, "destroyed while still running");
    } else {
        int after = 0;
        // The coroutine carries on after its Task object is gone, so both this closure and the
        // counter must live until the Tick below.
        auto body = [&]() -> Task<> {
            co_await Yield(Stage::Update);
            ++after;
        };
        { auto t = body(); }
        EXPECT_EQ(Lines(LogType::Assert).size(), 1u);
        Tick();
        EXPECT_EQ(after, 1);  // detached instead of freed under the frame loop's feet
    }
}
