#pragma once
// Tasks over tasks: waiting for all, bounding one in time, routines hosted by a component.
#include <cstdint>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Component.h"
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/Waits.h"

namespace engine::tasks {

namespace detail {
template <class T>
using NonVoid = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
Task<> CollectInto(Task<T>& task, std::optional<NonVoid<T>>& out, std::exception_ptr& first) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out.emplace();
        } else {
            T value = co_await task;
            out.emplace(std::move(value));
        }
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}

template <class... Ts, std::size_t... I>
Task<std::tuple<NonVoid<Ts>...>> WhenAllOf(std::index_sequence<I...>, std::tuple<Task<Ts>...> tasks) {
    std::tuple<std::optional<NonVoid<Ts>>...> out;
    std::exception_ptr first;
    (co_await CollectInto(std::get<I>(tasks), std::get<I>(out), first), ...);
    if (first) std::rethrow_exception(first);
    co_return std::tuple<NonVoid<Ts>...>(std::move(*std::get<I>(out))...);
}

// Ends when the task has finished (false) or the time is up (true); counted like Delay.
template <class T>
class TimeoutWait : public FrameWait<TimeoutWait<T>> {
public:
    TimeoutWait(const Task<T>& task, std::int64_t milliseconds, bool ignoreTimeScale, Stage stage)
        : FrameWait<TimeoutWait<T>>(stage, {}),
          task_(&task),
          delay_(milliseconds, ignoreTimeScale, stage) {}
    bool Ready() { return task_->IsDone() || delay_.Ready(); }
    bool Poll() { return task_->IsDone() || delay_.Poll(); }
    bool await_resume() { return !task_->IsDone(); }

private:
    const Task<T>* task_;
    Delay delay_;
};
}  // namespace detail

// Finishes when every task has; then rethrows the first failure in argument order, or gives all values
// (std::monostate for a Task<>). Tasks that finished already cost no suspension.
template <class... Ts>
Task<std::tuple<detail::NonVoid<Ts>...>> WhenAll(Task<Ts>... tasks) {
    return detail::WhenAllOf<Ts...>(std::index_sequence_for<Ts...>{}, std::tuple<Task<Ts>...>(std::move(tasks)...));
}

template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<std::optional<T>> out(tasks.size());
    std::exception_ptr first;
    for (std::size_t i = 0; i < tasks.size(); ++i) co_await detail::CollectInto(tasks[i], out[i], first);
    if (first) std::rethrow_exception(first);
    std::vector<T> values;
    values.reserve(out.size());
    for (auto& v : out) values.push_back(std::move(*v));
    co_return values;
}

inline Task<> WhenAll(std::vector<Task<>> tasks) {
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

template <class T>
struct TimeoutResult {
    bool timedOut = false;
    std::optional<T> value;  // set when the task finished in time
};
template <>
struct TimeoutResult<void> {
    bool timedOut = false;
};

// Bounds a task in game time (scaled unless ignoreTimeScale), tested at the stage. A time-out is no
// error, only the flag: the inner task goes on detached, its late result dropped (a late failure is
// written to the log as an unobserved-task error). A failure in time is rethrown.
template <class T>
Task<TimeoutResult<T>> WithTimeout(Task<T> task, std::int64_t milliseconds, bool ignoreTimeScale = false,
                                   Stage stage = Stage::Update) {
    const bool timedOut = co_await detail::TimeoutWait<T>(task, milliseconds, ignoreTimeScale, stage);
    if (timedOut) {
        task.Forget();
        co_return TimeoutResult<T>{true};
    }
    if constexpr (std::is_void_v<T>) {
        co_await task;
        co_return TimeoutResult<T>{false};
    } else {
        T value = co_await task;
        co_return TimeoutResult<T>{false, std::move(value)};
    }
}

// Starts routine(token) detached, on behalf of host: the token is cancelled when host is destroyed, so the
// routine's waits that take it end it then (without an error line). Nothing starts for a destroyed host.
template <class F>
void StartHosted(Component& host, F&& routine) {
    if (host.IsDestroyed()) return;
    std::forward<F>(routine)(DestroyToken(host)).Forget();
}

}  // namespace engine::tasks
