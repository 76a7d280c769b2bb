#pragma once
// The frame loop: runs the stages of each frame, the components' hooks and the work queued per stage.
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Stage.h"
#include "engine/Time.h"

namespace engine {

namespace loop_internal {
// The main thread's lock-free path is open while its thread-local epoch equals the global one. The global
// epoch moves whenever a thread is bound or work is queued under a queue's lock; the main thread then takes
// the slow path once, notes where the locked work landed among its own and catches up. Other threads never
// hold the current epoch.
extern std::atomic<std::uint64_t> g_epoch;
extern __thread std::uint64_t t_epoch __attribute__((tls_model("initial-exec")));
inline bool FastPathOpen() { return t_epoch == g_epoch.load(std::memory_order_acquire); }

// Continuations queued on the main thread. TryPush stays inline; growing is out of line.
class HandleBuffer {
public:
    HandleBuffer() = default;
    HandleBuffer(HandleBuffer&& other) noexcept { swap(other); }
    HandleBuffer& operator=(HandleBuffer&& other) noexcept {
        HandleBuffer(std::move(other)).swap(*this);
        return *this;
    }
    ~HandleBuffer();

    bool TryPush(std::coroutine_handle<> h) {
        if (end_ == cap_) return false;
        *end_++ = h;
        return true;
    }
    void Push(std::coroutine_handle<> h);
    void swap(HandleBuffer& other) noexcept {
        std::swap(begin_, other.begin_);
        std::swap(end_, other.end_);
        std::swap(cap_, other.cap_);
    }
    void clear() { end_ = begin_; }
    bool empty() const { return end_ == begin_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t capacity() const { return static_cast<std::size_t>(cap_ - begin_); }
    std::coroutine_handle<>& operator[](std::size_t i) { return begin_[i]; }
    std::coroutine_handle<>* begin() { return begin_; }
    std::coroutine_handle<>* end() { return end_; }

private:
    std::coroutine_handle<>* begin_ = nullptr;
    std::coroutine_handle<>* end_ = nullptr;
    std::coroutine_handle<>* cap_ = nullptr;
};
}  // namespace loop_internal

class FrameLoop {
public:
    static FrameLoop& Instance();

    // Replaces the clock (default: a real clock at 60 frames per second).
    void SetClock(std::unique_ptr<Clock> clock);
    Clock& GetClock() { return *clock_; }

    // Runs one frame: FrameStart, Update, LateUpdate, PostLateUpdate, FrameEnd, then deferred destruction.
    void Tick();
    void RunFrames(int frames);
    // Runs frames until done() holds (tested after each frame) or maxFrames ran; true when done() held.
    bool RunUntil(const std::function<bool()>& done, std::int64_t maxFrames = -1);
    // Runs until RequestQuit; returns the exit code.
    int Run();
    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return quit_.load(); }

    // Stage being run on the main thread, if any.
    std::optional<Stage> CurrentStage() const;

    // Queues work for the next run of a stage. Any thread. Work queued for a stage while that stage
    // runs waits for the next frame's; work for the same stage runs in the order it was queued.
    void Post(Stage stage, std::function<void()> work);
    // Called on the main thread it takes no lock (the order with Post and other threads is kept).
    void Schedule(Stage stage, std::coroutine_handle<> continuation) {
        auto& q = queues_[static_cast<int>(stage)];
        // Fast path: main thread, nothing queued under a lock since it last looked, room in the buffer.
        if (loop_internal::FastPathOpen() && q.local.TryPush(continuation)) [[likely]]
            return;
        ScheduleSlow(q, continuation);
    }
    std::size_t Pending(Stage stage) const;

    // The thread that runs frames. Bound by the first Instance() call; tests may rebind.
    static bool IsMainThread();
    static void BindMainThread();

private:
    FrameLoop();
    struct Work {
        std::coroutine_handle<> handle;
        std::function<void()> fn;
    };
    struct Mark {
        std::size_t index;         // first entry of `local` queued after...
        std::size_t lockedBefore;  // ...this many entries of `items`
    };
    struct Queue {
        mutable std::mutex mutex;
        std::vector<Work> items;
        std::vector<Work> running;  // reused buffer
        std::atomic<std::size_t> lockedCount{0};  // items.size(), readable without the lock
        // Main thread only: continuations scheduled without the lock, and where they interleave with items.
        loop_internal::HandleBuffer local, localRunning;
        std::vector<Mark> marks, marksRunning;
        std::size_t lastMark = 0;
    };
    struct Batch {
        std::vector<Work> work;
        loop_internal::HandleBuffer locals;
        std::vector<Mark> marks;
    };
    void ScheduleSlow(Queue& q, std::coroutine_handle<> continuation);
    // Main thread: marks where work queued under the locks landed; opens the fast path for this epoch.
    void CatchUp(std::uint64_t epoch);
    Batch TakeQueue(Stage stage);  // what runs at this run of the stage
    void RunBatch(Stage stage, Batch& batch);
    void RunQueue(Stage stage);
    void RunComponents(Stage stage);

    std::unique_ptr<Clock> clock_;
    Queue queues_[kStageCount];
    std::atomic<int> stage_{-1};
    std::atomic<bool> quit_{false};
    std::atomic<int> exitCode_{0};
};

// Shorthand for FrameLoop::IsMainThread().
inline bool IsMainThread() { return FrameLoop::IsMainThread(); }

}  // namespace engine
