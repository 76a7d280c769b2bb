#pragma once
// Task<T>: a coroutine that starts at once, runs synchronously until its first suspension, and carries
// a value or an exception to the one coroutine that awaits it.
//
//   Task<int> Answer() { co_await Yield(Stage::Update); co_return 42; }
//   Task<> Caller() { int v = co_await Answer(); ... }
//   Caller().Forget();   // detached: a failure is written to the engine log as one error line
//
// Inside a Task coroutine every type that models engine::AsyncOperation (IsDone(), OnCompleted(fn)) is
// awaitable as it is: `co_await request.Send();`, `co_await handle;`. The coroutine continues on the
// main thread once the operation is done (at once, without suspending, when it already is). Awaiting an
// lvalue operation gives a reference to it; awaiting a temporary gives the temporary moved out (when it
// can be moved). Types that have their own awaiter interface keep it.
//
// Rules:
// - A Task is awaited at most once; awaiting it again throws std::logic_error.
// - A Task must be awaited or detached with Forget() before it goes away while still running. In debug
//   builds destroying a running Task aborts with a message; in release builds it is detached instead.
// - Forget() does not log an OperationCanceled: a routine that ends because it was cancelled has not failed.
// - Completion from another thread is safe: the awaiting coroutine then continues on that thread.
// - GCC 12 miscompiles a co_await inside the condition of if, while or switch (the coroutine crashes
//   when resumed). Bind the result first: `bool cancelled = co_await ...; if (cancelled) ...`.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/AsyncOperation.h"

namespace engine::tasks {

template <class T = void>
class Task;

namespace detail {

// Writes "Unobserved task exception: <what>" to the engine log (nothing for a cancellation).
void ReportUnobserved(std::exception_ptr error) noexcept;
// Resumes the coroutine that awaited a task which has just finished. Nested resumptions are bounded
// (the compiler's tail call for symmetric transfer is not there in unoptimised builds): past a fixed
// depth the resumption is queued and run by the outermost one once the stack has unwound to it.
void ResumeAwaiter(std::coroutine_handle<> awaiter) noexcept;
// A Task went away while its coroutine was still running: fatal in debug builds, logged otherwise.
void OnPendingTaskDestroyed();
// True when the library was built with assertions (no NDEBUG).
bool PendingDestroyIsFatal();

// States of a coroutine's continuation slot besides "a waiting coroutine's address".
inline char doneTag;
inline char detachedTag;
inline void* DoneState() { return &doneTag; }
inline void* DetachedState() { return &detachedTag; }

template <class A>
concept HasOwnAwaiter = requires(A&& a) { std::forward<A>(a).await_ready(); } ||
                        requires(A&& a) { std::forward<A>(a).operator co_await(); };

// Awaits an AsyncOperation. The completion callback may run inside OnCompleted (the operation finished
// meanwhile): then the coroutine does not suspend at all, so long synchronous chains use no stack.
template <class A>
class OperationAwaiter {
public:
    explicit OperationAwaiter(A& op) : op_(op) {}
    OperationAwaiter(const OperationAwaiter&) = delete;
    OperationAwaiter& operator=(const OperationAwaiter&) = delete;

    bool await_ready() { return static_cast<bool>(op_.IsDone()); }
    bool await_suspend(std::coroutine_handle<> h) {
        handle_ = h;
        op_.OnCompleted([this] {
            if (phase_.exchange(kCompleted, std::memory_order_acq_rel) == kSuspended) handle_.resume();
        });
        // Nothing of *this may be touched once kSuspended is published: the callback may resume at once.
        return phase_.exchange(kSuspended, std::memory_order_acq_rel) != kCompleted;
    }
    decltype(auto) await_resume() {
        if constexpr (std::is_lvalue_reference_v<A>) {
            return static_cast<A&>(op_);
        } else if constexpr (std::is_move_constructible_v<std::remove_cvref_t<A>>) {
            return std::remove_cvref_t<A>(std::move(op_));
        }
    }

private:
    static constexpr int kRegistering = 0, kCompleted = 1, kSuspended = 2;
    std::remove_reference_t<A>& op_;
    std::coroutine_handle<> handle_;
    std::atomic<int> phase_{kRegistering};
};

class PromiseBase {
public:
    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            void* previous = p.state_.exchange(DoneState(), std::memory_order_acq_rel);
            if (previous == DetachedState()) {
                p.ReportIfUnobserved();
                h.destroy();
                return;
            }
            // From here the owner may destroy the frame at any moment: use locals only.
            if (previous) ResumeAwaiter(std::coroutine_handle<>::from_address(previous));
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    template <class A>
    decltype(auto) await_transform(A&& awaitable) {
        if constexpr (AsyncOperation<std::remove_reference_t<A>> && !HasOwnAwaiter<A>) {
            return OperationAwaiter<A>(awaitable);
        } else {
            return std::forward<A>(awaitable);
        }
    }

    bool Done() const { return state_.load(std::memory_order_acquire) == DoneState(); }
    // Registers the awaiting coroutine; false when the task finished meanwhile (continue at once).
    bool SetContinuation(std::coroutine_handle<> waiter) {
        void* expected = nullptr;
        return state_.compare_exchange_strong(expected, waiter.address(), std::memory_order_acq_rel,
                                              std::memory_order_acquire);
    }
    // Detaches; true when the coroutine had finished already (the caller then destroys it).
    bool Detach() noexcept {
        void* expected = nullptr;
        if (state_.compare_exchange_strong(expected, DetachedState(), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return false;
        // Finished, or a coroutine awaits it and will take the outcome (only a broken owner gets here).
        return expected == DoneState();
    }
    void ReportIfUnobserved() noexcept {
        if (error_ && !taken_) ReportUnobserved(error_);
    }
    void MarkTaken() {
        if (taken_) throw std::logic_error("a task can be awaited only once");
        taken_ = true;
    }

protected:
    std::atomic<void*> state_{nullptr};
    std::exception_ptr error_;
    bool taken_ = false;
};

template <class T>
class Promise final : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <class U = T>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T Take() {
        MarkTaken();
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class Promise<void> final : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void Take() {
        MarkTaken();
        if (error_) std::rethrow_exception(error_);
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    // False for a default-constructed, moved-from or detached task.
    bool IsValid() const { return static_cast<bool>(handle_); }
    // The coroutine has finished (with a value or an exception).
    bool IsDone() const { return handle_ && handle_.promise().Done(); }

    // The outcome of a finished task: its value, or its exception rethrown. Counts as its one await.
    T GetResult() {
        if (!IsDone()) throw std::logic_error("the task has not finished");
        return handle_.promise().Take();
    }

    // Detaches the task: it runs on and frees itself; a failure becomes one unobserved-task error line.
    void Forget() {
        if (!handle_) return;
        Handle h = std::exchange(handle_, {});
        if (h.promise().Detach()) {
            h.promise().ReportIfUnobserved();
            h.destroy();
        }
    }

    class Awaiter {
    public:
        explicit Awaiter(Handle h) : handle_(h) {}
        bool await_ready() const noexcept { return !handle_ || handle_.promise().Done(); }
        bool await_suspend(std::coroutine_handle<> waiter) { return handle_.promise().SetContinuation(waiter); }
        T await_resume() {
            if (!handle_) throw std::logic_error("awaiting an empty task");
            return handle_.promise().Take();
        }

    private:
        Handle handle_;
    };
    Awaiter operator co_await() & noexcept { return Awaiter(handle_); }
    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

private:
    friend promise_type;
    explicit Task(Handle h) noexcept : handle_(h) {}

    void Release() {
        if (!handle_) return;
        if (handle_.promise().Done()) {
            handle_.promise().ReportIfUnobserved();
            handle_.destroy();
            handle_ = {};
            return;
        }
        detail::OnPendingTaskDestroyed();
        Forget();
    }

    Handle handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// A task that has already finished with this value.
template <class T>
Task<std::decay_t<T>> FromResult(T value) {
    co_return value;
}
inline Task<> CompletedTask() { co_return; }

}  // namespace engine::tasks
