#pragma once
// Waits bound to the stages of the frame loop. Each is an awaitable for co_await in a Task.
//
// Where a wait resumes: on the main thread, at the run of its stage. A wait asked for before its stage
// runs in the current frame may resume in this frame; one asked for while that stage is running waits
// for the next frame's. Waits for the same stage resume in the order they were asked for.
//
// Frame counting: time and frames are counted from the frame after the one in which the wait was asked
// for (between two frames: from the next frame). Delay(3000) with 0.1 s frames, asked for before frame 1,
// resumes at frame 30.
//
// Cancellation: the waits that take a token end when it is cancelled; the cancellation is noticed at
// once when the token is cancelled already, else at the next run of the stage. They throw
// OperationCanceled, or, through .OrCancelled(), give true instead:
//   bool cancelled = co_await DelayFrames(20, Stage::Update, token).OrCancelled();
//   if (cancelled) co_return;
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

#include "engine/FrameLoop.h"
#include "engine/Stage.h"
#include "engine/tasks/Cancellation.h"

namespace engine::tasks {

namespace detail {

// A wait tested once per run of a stage (main thread).
struct PollNode {
    bool (*poll)(PollNode&) = nullptr;  // true: the wait is over, resume `handle`
    PollNode* next = nullptr;
    std::coroutine_handle<> handle;
    std::int64_t firstFrame = 0;  // first frame whose stage run may test it
};

// Queues node for its stage; from another thread the node moves to the main thread first.
void EnqueuePoll(Stage stage, PollNode& node);
std::size_t PendingPolls(Stage stage);

// Base of the token-aware waits; Derived provides bool Ready() (test before suspending) and bool Poll().
template <class Derived>
class FrameWait : protected PollNode {
public:
    FrameWait(Stage stage, CancellationToken token) : stage_(stage), token_(std::move(token)) {}

    bool await_ready() {
        if (token_.IsCancellationRequested()) {
            cancelled_ = true;
            return true;
        }
        return static_cast<Derived&>(*this).Ready();
    }
    void await_suspend(std::coroutine_handle<> h) {
        handle = h;
        poll = &FrameWait::Thunk;
        EnqueuePoll(stage_, *this);
    }
    void await_resume() {
        Rethrow();
        if (cancelled_) throw OperationCanceled();
    }

    // The suppressing form: co_await gives true when the wait was cancelled.
    class Suppressed {
    public:
        explicit Suppressed(Derived wait) : wait_(std::move(wait)) {}
        bool await_ready() { return wait_.await_ready(); }
        void await_suspend(std::coroutine_handle<> h) { wait_.await_suspend(h); }
        bool await_resume() {
            wait_.Rethrow();
            return wait_.cancelled_;
        }

    private:
        Derived wait_;
    };
    Suppressed OrCancelled() && { return Suppressed(std::move(static_cast<Derived&>(*this))); }

protected:
    void Rethrow() {
        if (error_) std::rethrow_exception(error_);
    }
    static bool Thunk(PollNode& node) {
        auto& self = static_cast<Derived&>(static_cast<FrameWait&>(node));
        if (self.token_.IsCancellationRequested()) {
            self.cancelled_ = true;
            return true;
        }
        try {
            return self.Poll();
        } catch (...) {
            self.error_ = std::current_exception();
            return true;
        }
    }

    Stage stage_;
    CancellationToken token_;
    bool cancelled_ = false;
    std::exception_ptr error_;
};

}  // namespace detail

namespace detail {
inline void ScheduleAt(Stage stage, std::coroutine_handle<> h) {
    static FrameLoop& loop = FrameLoop::Instance();
    loop.Schedule(stage, h);
}
}  // namespace detail

// co_await Yield(stage): continues at the next run of the stage (this frame's when it has not run yet).
struct YieldAwaiter {
    Stage stage;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::ScheduleAt(stage, h); }
    void await_resume() const noexcept {}
};

// co_await Yield(stage, token): the same, ending with the cancellation when the token is cancelled.
class CancellableYield {
public:
    CancellableYield(Stage stage, CancellationToken token) : stage_(stage), token_(std::move(token)) {}
    bool await_ready() {
        cancelled_ = token_.IsCancellationRequested();
        return cancelled_;
    }
    void await_suspend(std::coroutine_handle<> h) const { detail::ScheduleAt(stage_, h); }
    void await_resume() const {
        if (Cancelled()) throw OperationCanceled();
    }

    // The suppressing form: co_await gives true when the token was cancelled.
    class Suppressed;
    Suppressed OrCancelled() &&;
    bool Cancelled() const { return cancelled_ || token_.IsCancellationRequested(); }

private:
    Stage stage_;
    CancellationToken token_;
    bool cancelled_ = false;
};

class CancellableYield::Suppressed {
public:
    explicit Suppressed(CancellableYield y) : yield_(std::move(y)) {}
    bool await_ready() { return yield_.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) const { yield_.await_suspend(h); }
    bool await_resume() const { return yield_.Cancelled(); }

private:
    CancellableYield yield_;
};
inline CancellableYield::Suppressed CancellableYield::OrCancelled() && { return Suppressed(std::move(*this)); }

// Resumes at the next run of the stage (this frame's when it has not run yet). Any thread.
inline YieldAwaiter Yield(Stage stage = Stage::Update) { return YieldAwaiter{stage}; }
inline CancellableYield Yield(Stage stage, CancellationToken token) {
    return CancellableYield(stage, std::move(token));
}

// Resumes at the stage's run in a later frame than the current one.
class NextFrame : public detail::FrameWait<NextFrame> {
public:
    explicit NextFrame(Stage stage = Stage::Update, CancellationToken token = {});
    bool Ready() const { return false; }
    bool Poll() const;

private:
    std::int64_t startFrame_;
};

// Waits until `duration` of game time (scaled by the time scale, or unscaled) has been counted at the
// stage. A non-positive duration completes at once. With time scale 0 a scaled delay never ends.
class Delay : public detail::FrameWait<Delay> {
public:
    explicit Delay(std::int64_t milliseconds, bool ignoreTimeScale = false, Stage stage = Stage::Update,
                   CancellationToken token = {});
    template <class Rep, class Period>
    explicit Delay(std::chrono::duration<Rep, Period> duration, bool ignoreTimeScale = false,
                   Stage stage = Stage::Update, CancellationToken token = {})
        : Delay(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(), ignoreTimeScale, stage,
                std::move(token)) {}
    bool Ready() const { return seconds_ <= 0; }
    bool Poll();

private:
    double seconds_;
    double elapsed_ = 0;
    bool unscaled_;
    std::int64_t startFrame_;
};

// Resumes at the stage's run `frames` frames after the current one. Zero or less completes at once.
class DelayFrames : public detail::FrameWait<DelayFrames> {
public:
    explicit DelayFrames(std::int64_t frames, Stage stage = Stage::Update, CancellationToken token = {});
    bool Ready() const { return frames_ <= 0; }
    bool Poll() const;

private:
    std::int64_t frames_;
    std::int64_t startFrame_;
};

// Tests the predicate at once (no frame lost when it holds already), then at each run of the stage.
// An exception thrown by the predicate ends the wait and is rethrown to the awaiting coroutine.
class WaitUntil : public detail::FrameWait<WaitUntil> {
public:
    explicit WaitUntil(std::function<bool()> predicate, Stage stage = Stage::Update, CancellationToken token = {})
        : FrameWait(stage, std::move(token)), predicate_(std::move(predicate)) {}
    bool Ready() { return predicate_(); }
    bool Poll() { return predicate_(); }

private:
    std::function<bool()> predicate_;
};

// Continues at once when on the main thread; otherwise at the main thread's next Update stage.
struct ResumeOnMainThread {
    bool await_ready() const noexcept { return FrameLoop::IsMainThread(); }
    void await_suspend(std::coroutine_handle<> h) const { FrameLoop::Instance().Schedule(Stage::Update, h); }
    void await_resume() const noexcept {}
};

}  // namespace engine::tasks
