/*
 * Holds the parts of the task machinery that need no template: reporting failures nobody awaited,
 * resuming awaiters within a bounded stack depth, and handling a task dropped while still running.
 */
#include "engine/tasks/Task.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "common/Error.h"
#include "engine/Log.h"
#include "engine/tasks/Cancellation.h"

namespace engine::tasks::detail {

void ReportUnobserved(std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        // Rethrown just to sort by type: a cancellation ends here unlogged, anything else goes on
        // to the log.
        std::rethrow_exception(error);
    } catch (const OperationCanceled&) {
        return;
    } catch (...) {
    }
    const std::string what = common::ExceptionText(error, "non-standard exception");
    try {
        Log::Error("Unobserved task exception: " + what);
    } catch (...) {
        std::fprintf(stderr, "[Error] Unobserved task exception: %s\n", what.c_str());
    }
}

void ResumeAwaiter(std::coroutine_handle<> awaiter) noexcept {
    constexpr int kMaxNesting = 256;
    static thread_local int nesting = 0;
    static thread_local std::deque<std::coroutine_handle<>> queued;
    // The 257th nested call on a thread queues its awaiter instead of deepening the stack.
    if (nesting >= kMaxNesting) {
        queued.push_back(awaiter);
        return;
    }
    ++nesting;
    awaiter.resume();
    // Only the outermost call drains, with nesting still 1, so resumptions started from the queue
    // count as nested and do not drain it themselves.
    if (nesting == 1) {
        while (!queued.empty()) {
            auto next = queued.front();
            queued.pop_front();
            next.resume();
        }
    }
    --nesting;
}

bool PendingDestroyIsFatal() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

void OnPendingTaskDestroyed() {
    constexpr const char* kMessage =
        "A task was destroyed while still running; await it or call Forget() on it";
    if (PendingDestroyIsFatal()) {
        std::fprintf(stderr, "[Assert] %s\n", kMessage);
        std::fflush(stderr);
        std::abort();
    }
    Log::Assertion(std::string(kMessage) + " (detached instead)");
}

}  // namespace engine::tasks::detail
