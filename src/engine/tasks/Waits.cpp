#include "engine/tasks/Waits.h"

#include "engine/Time.h"

namespace engine::tasks {
namespace detail {
namespace {

// The polled waits of one stage, in the order they were asked for. Main thread only.
struct PollList {
    PollNode* head = nullptr;
    PollNode* tail = nullptr;
    std::size_t size = 0;
    bool posted = false;

    void Append(PollNode& node) {
        node.next = nullptr;
        if (tail) tail->next = &node;
        else head = &node;
        tail = &node;
        ++size;
    }
};

PollList g_lists[kStageCount];

void RunPolls(Stage stage);

void EnsurePosted(Stage stage) {
    auto& list = g_lists[static_cast<int>(stage)];
    if (list.posted || !list.head) return;
    list.posted = true;
    FrameLoop::Instance().Post(stage, [stage] { RunPolls(stage); });
}

void RunPolls(Stage stage) {
    auto& list = g_lists[static_cast<int>(stage)];
    list.posted = false;
    const std::int64_t frame = Time::FrameCount();
    // Detach the current list: waits queued while it runs are appended to the fresh one and keep their
    // place after the ones that stay.
    PollNode* node = list.head;
    list.head = list.tail = nullptr;
    list.size = 0;
    PollList kept;
    while (node) {
        PollNode* next = node->next;
        if (node->firstFrame <= frame && node->poll(*node)) {
            node->handle.resume();  // may free *node
        } else {
            kept.Append(*node);
        }
        node = next;
    }
    if (kept.head) {
        kept.tail->next = list.head;
        if (!list.head) list.tail = kept.tail;
        list.head = kept.head;
        list.size += kept.size;
    }
    EnsurePosted(stage);
}

void EnqueueOnMain(Stage stage, PollNode& node) {
    auto current = FrameLoop::Instance().CurrentStage();
    node.firstFrame = Time::FrameCount() + ((current && *current == stage) ? 1 : 0);
    g_lists[static_cast<int>(stage)].Append(node);
    EnsurePosted(stage);
}

}  // namespace

void EnqueuePoll(Stage stage, PollNode& node) {
    if (FrameLoop::IsMainThread()) {
        EnqueueOnMain(stage, node);
        return;
    }
    // Test it once on arrival (the wait was asked for before this run began), then queue it.
    PollNode* n = &node;
    FrameLoop::Instance().Post(stage, [stage, n] {
        if (n->poll(*n)) n->handle.resume();
        else EnqueueOnMain(stage, *n);
    });
}

std::size_t PendingPolls(Stage stage) { return g_lists[static_cast<int>(stage)].size; }

}  // namespace detail

NextFrame::NextFrame(Stage stage, CancellationToken token)
    : FrameWait(stage, std::move(token)), startFrame_(Time::FrameCount()) {}

bool NextFrame::Poll() const { return Time::FrameCount() > startFrame_; }

Delay::Delay(std::int64_t milliseconds, bool ignoreTimeScale, Stage stage, CancellationToken token)
    : FrameWait(stage, std::move(token)),
      seconds_(static_cast<double>(milliseconds) / 1000.0),
      unscaled_(ignoreTimeScale),
      startFrame_(Time::FrameCount()) {}

bool Delay::Poll() {
    if (Time::FrameCount() <= startFrame_) return false;
    elapsed_ += unscaled_ ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    // Frame deltas summed in floating point fall a hair short of round totals (30 x 0.1 s).
    return elapsed_ >= seconds_ - 1e-9;
}

DelayFrames::DelayFrames(std::int64_t frames, Stage stage, CancellationToken token)
    : FrameWait(stage, std::move(token)), frames_(frames), startFrame_(Time::FrameCount()) {}

bool DelayFrames::Poll() const { return Time::FrameCount() - startFrame_ >= frames_; }

}  // namespace engine::tasks
