/*
 * Runs frames on one bound thread, stage by stage, mixing component hooks with work queued from
 * that thread or others. Each stage has a locked queue and a lock-free buffer for the main thread;
 * marks record how the two interleave, and RunBatch merges them back into order. A stage's work is
 * taken as a batch before it runs, so what is queued for it meanwhile lands in the next frame. A
 * global epoch, moved by each locked push and each binding, tells the main thread when its
 * lock-free path must close.
 */
#include "engine/FrameLoop.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>

#include "engine/Log.h"
#include "engine/Scenes.h"

namespace engine {
namespace loop_internal {
// Starts above the thread-local 0, so every thread begins with its fast path closed and first goes
// through ScheduleSlow.
std::atomic<std::uint64_t> g_epoch{1};
__thread std::uint64_t t_epoch __attribute__((tls_model("initial-exec"))) = 0;

HandleBuffer::~HandleBuffer() { std::free(begin_); }

void HandleBuffer::Push(std::coroutine_handle<> h) {
    if (end_ == cap_) {
        // Size is saved because end_ points into the block realloc may free. Capacity goes 0, 64,
        // 128, 256; on failure the old block stays intact and owned.
        std::size_t size = this->size(), capacity = std::max<std::size_t>(64, 2 * this->capacity());
        // Handles are trivially copyable: realloc may move them.
        void* grown = std::realloc(begin_, capacity * sizeof(*begin_));
        if (!grown) throw std::bad_alloc();
        begin_ = static_cast<std::coroutine_handle<>*>(grown);
        end_ = begin_ + size;
        cap_ = begin_ + capacity;
    }
    *end_++ = h;
}
}  // namespace loop_internal

namespace {
std::atomic<std::thread::id> g_mainThread{};

// Binds the calling thread. Its fast path opens once it has caught up (the next Schedule).
void SetMainThread() {
    g_mainThread.store(std::this_thread::get_id());
    // Closes the fast path of a thread that was bound before, which then finds in ScheduleSlow
    // that it is no longer the main thread.
    loop_internal::g_epoch.fetch_add(1, std::memory_order_acq_rel);
}
}  // namespace

const char* ToString(Stage stage) {
    switch (stage) {
        case Stage::FrameStart: return "FrameStart";
        case Stage::Update: return "Update";
        case Stage::LateUpdate: return "LateUpdate";
        case Stage::PostLateUpdate: return "PostLateUpdate";
        case Stage::FrameEnd: return "FrameEnd";
    }
    return "?";
}

FrameLoop& FrameLoop::Instance() {
    static FrameLoop* loop = new FrameLoop();  // never destroyed: other threads may post at exit
    return *loop;
}

FrameLoop::FrameLoop() : clock_(std::make_unique<RealClock>(60)) {
    // Calls SetMainThread directly, since BindMainThread would re-enter Instance() while its
    // static is still being initialised.
    if (g_mainThread.load() == std::thread::id{}) SetMainThread();
}

bool FrameLoop::IsMainThread() {
    Instance();
    return std::this_thread::get_id() == g_mainThread.load();
}

void FrameLoop::BindMainThread() {
    Instance();
    SetMainThread();
}

void FrameLoop::SetClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }

std::optional<Stage> FrameLoop::CurrentStage() const {
    int s = stage_.load();
    if (s < 0) return std::nullopt;
    return static_cast<Stage>(s);
}

void FrameLoop::Post(Stage stage, std::function<void()> work) {
    auto& q = queues_[static_cast<int>(stage)];
    std::lock_guard lock(q.mutex);
    q.items.push_back(Work{{}, std::move(work)});
    q.lockedCount.store(q.items.size(), std::memory_order_release);
    // Moved after lockedCount is stored, so a main thread that sees the new epoch also sees the
    // new count in CatchUp.
    loop_internal::g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

void FrameLoop::CatchUp(std::uint64_t epoch) {
    // One epoch serves every stage, so all queues are checked. With 3 local entries and 2 locked
    // ones, Mark{3, 2} says that local entries from index 3 on come after the first 2 locked
    // items.
    for (auto& q : queues_) {
        std::size_t locked = q.lockedCount.load(std::memory_order_acquire);
        if (locked != q.lastMark) {
            q.marks.push_back(Mark{q.local.size(), locked});
            q.lastMark = locked;
        }
    }
    loop_internal::t_epoch = epoch;
}

void FrameLoop::ScheduleSlow(Queue& q, std::coroutine_handle<> continuation) {
    // The epoch is read before the binding: a thread unbound meanwhile leaves with an epoch already gone.
    std::uint64_t epoch = loop_internal::g_epoch.load(std::memory_order_acquire);
    if (std::this_thread::get_id() == g_mainThread.load()) {
        CatchUp(epoch);
        q.local.Push(continuation);
        return;
    }
    std::lock_guard lock(q.mutex);
    q.items.push_back(Work{continuation, {}});
    q.lockedCount.store(q.items.size(), std::memory_order_release);
    loop_internal::g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

std::size_t FrameLoop::Pending(Stage stage) const {
    auto& q = queues_[static_cast<int>(stage)];
    // The local buffer has no lock, so only the main thread may read it; other threads get the
    // locked count alone.
    std::size_t local = IsMainThread() ? q.local.size() : 0;
    std::lock_guard lock(q.mutex);
    return q.items.size() + local;
}

FrameLoop::Batch FrameLoop::TakeQueue(Stage stage) {
    auto& q = queues_[static_cast<int>(stage)];
    Batch b;
    {
        std::lock_guard lock(q.mutex);
        if (q.items.empty() && q.local.empty()) return b;
        q.running.swap(q.items);
        q.lockedCount.store(0, std::memory_order_release);
    }
    // Work queued from here on lands in q.items / q.local and waits for the next frame.
    b.work = std::move(q.running);
    q.running.clear();
    b.locals = std::move(q.localRunning);
    b.locals.swap(q.local);
    b.marks = std::move(q.marksRunning);
    b.marks.swap(q.marks);
    // The new items count from 0, so the baseline for marks returns there too. Left at 2, it would
    // equal the count after two new posts, and CatchUp would add no mark for them.
    q.lastMark = 0;
    return b;
}

void FrameLoop::RunBatch(Stage stage, Batch& taken) {
    auto& q = queues_[static_cast<int>(stage)];
    std::vector<Work>& batch = taken.work;
    loop_internal::HandleBuffer& locals = taken.locals;
    std::vector<Mark>& marks = taken.marks;

    auto run = [stage](auto&& body) {
        try {
            body();
        } catch (...) {
            Log::CurrentException("in work queued for " + std::string(ToString(stage)));
        }
    };
    auto runWork = [&](Work& w) {
        run([&] {
            if (w.handle) w.handle.resume();
            else if (w.fn) w.fn();
        });
    };
    if (batch.empty()) {
        for (auto h : locals) run([&] { h.resume(); });
    } else {
        // Merge both queues back into the order in which they were filled.
        std::size_t b = 0, m = 0, before = 0;
        // With 4 locals, 3 locked items and Mark{3, 2}: locals 0 to 2 run, then items 0 and 1,
        // then local 3. Item 2 came after the last local, has no mark, and runs in the loop below.
        for (std::size_t i = 0; i < locals.size(); ++i) {
            while (m < marks.size() && marks[m].index == i) before = marks[m++].lockedBefore;
            while (b < before && b < batch.size()) runWork(batch[b++]);
            run([&] { locals[i].resume(); });
        }
        while (b < batch.size()) runWork(batch[b++]);
    }
    batch.clear();
    // Returns the buffer for reuse unless the slot is already filled, as after a Tick nested in
    // this batch.
    if (q.running.capacity() == 0) q.running = std::move(batch);
    locals.clear();
    if (q.localRunning.capacity() == 0) q.localRunning = std::move(locals);
    marks.clear();
    if (q.marksRunning.capacity() == 0) q.marksRunning = std::move(marks);
}

void FrameLoop::RunQueue(Stage stage) {
    Batch b = TakeQueue(stage);
    RunBatch(stage, b);
}

void FrameLoop::RunComponents(Stage stage) {
    // Snapshot: components added during this pass wait for the next frame.
    std::vector<Ref<Component>> components;
    Scenes::Visit([&](Component& c) {
        if (c.IsActiveAndEnabled() && c.created_) components.emplace_back(&c);
        return true;
    });
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        try {
            if (stage == Stage::Update) {
                if (!c->started_) {
                    // RunStart sets started_ before calling OnStart, so an OnStart that throws is
                    // not retried; OnUpdate is skipped this frame and can run from the next.
                    c->RunStart();
                    if (!ref || !c->IsActiveAndEnabled()) continue;
                }
                c->OnUpdate();
            } else if (stage == Stage::LateUpdate && c->started_) {
                c->OnLateUpdate();
            }
        } catch (...) {
            Log::CurrentException("in " + c->ToString());
        }
    }
}

void FrameLoop::Tick() {
    if (g_mainThread.load() == std::thread::id{}) BindMainThread();
    Time::Advance(clock_->BeginFrame());

    stage_.store(static_cast<int>(Stage::FrameStart));
    RunQueue(Stage::FrameStart);

    // The components' hooks belong to their stage: what they queue for it waits for the next frame.
    stage_.store(static_cast<int>(Stage::Update));
    Batch update = TakeQueue(Stage::Update);
    RunComponents(Stage::Update);
    RunBatch(Stage::Update, update);

    stage_.store(static_cast<int>(Stage::LateUpdate));
    Batch late = TakeQueue(Stage::LateUpdate);
    RunComponents(Stage::LateUpdate);
    RunBatch(Stage::LateUpdate, late);

    stage_.store(static_cast<int>(Stage::PostLateUpdate));
    RunQueue(Stage::PostLateUpdate);

    stage_.store(static_cast<int>(Stage::FrameEnd));
    RunQueue(Stage::FrameEnd);
    Scenes::RunQueuedDestroys();
    stage_.store(-1);
    Scenes::CollectDestroyed();
}

void FrameLoop::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) Tick();
}

bool FrameLoop::RunUntil(const std::function<bool()>& done, std::int64_t maxFrames) {
    // done() is tested before the first frame as well, so a condition already met runs none. A
    // negative maxFrames sets no limit.
    for (std::int64_t i = 0; maxFrames < 0 || i < maxFrames; ++i) {
        if (done()) return true;
        Tick();
    }
    return done();
}

int FrameLoop::Run() {
    while (!quit_.load()) Tick();
    return exitCode_.load();
}

void FrameLoop::RequestQuit(int exitCode) {
    // Stored before the flag, so Run, once it sees quit_, returns this code; the frame in progress
    // still finishes.
    exitCode_.store(exitCode);
    quit_.store(true);
}

}  // namespace engine
