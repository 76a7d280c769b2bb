#pragma once
// Background threads for file work (hashing, archive reading, catalog parsing). Jobs with a higher priority
// start first; equal priorities run in the order queued.
#include <exception>
#include <functional>

namespace platform::content {

class Worker {
public:
    // Runs job on a worker thread.
    static void Run(std::function<void()> job, int priority = 0);
    // Runs job on a worker thread, then done(error or null) on the main thread at the update stage.
    static void RunThenOnMain(std::function<void()> job, std::function<void(std::exception_ptr)> done, int priority = 0);
    // Posts fn to the main thread's next update stage (any thread).
    static void PostToMain(std::function<void()> fn);
};

}  // namespace platform::content
