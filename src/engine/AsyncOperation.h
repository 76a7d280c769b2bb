#pragma once
// The small protocol through which tasks await platform operations (web requests, content handles).
#include <concepts>
#include <functional>

namespace engine {

// An operation that finishes on the main thread. OnCompleted's callback runs on the main thread once the
// operation is done, at once when it already is; each registered callback runs exactly once.
template <class T>
concept AsyncOperation = requires(T& op, std::function<void()> fn) {
    { op.IsDone() } -> std::convertible_to<bool>;
    op.OnCompleted(std::move(fn));
};

}  // namespace engine
