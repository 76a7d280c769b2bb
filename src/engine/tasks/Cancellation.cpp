/*
 * Runs cancellation through one shared CancelState that a source, its tokens and their
 * registrations hold together, so it outlives whichever goes first. Register stores a callback
 * under an id, Dispose takes it out by that id, and Cancel raises the flag and then drains the
 * list. The state's mutex guards the list and the running marker, but callbacks run with it
 * released. DestroyToken builds on this by keeping a source per component and cancelling it from
 * the component's destroy listener.
 */
#include "engine/tasks/Cancellation.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/FrameLoop.h"

namespace engine::tasks {
namespace detail {

struct CancelState : CancelFlag {
    std::mutex mutex;
    std::condition_variable callbackDone;
    bool disposed = false;
    // Ids start at 1 because 0 stands for no registration, and in runningId for no callback
    // running.
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    std::uint64_t runningId = 0;
    // Lets a callback dispose its own registration: waiting there for itself to return would
    // deadlock.
    std::thread::id runningThread;
};

}  // namespace detail

using detail::CancelState;

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        Dispose();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::Dispose() {
    if (!state_) return;
    // Emptying the member first makes a second Dispose a no-op, while the local keeps the mutex
    // alive until the lock is released.
    auto state = std::move(state_);
    std::unique_lock lock(state->mutex);
    for (auto it = state->callbacks.begin(); it != state->callbacks.end(); ++it)
        if (it->first == id_) {
            state->callbacks.erase(it);
            return;
        }
    // Not registered any more: it may be running right now on the cancelling thread.
    if (state->runningThread != std::this_thread::get_id())
        state->callbackDone.wait(lock, [&] { return state->runningId != id_; });
}

CancellationToken CancellationToken::Canceled() {
    auto state = std::make_shared<CancelState>();
    state->cancelled = true;
    return CancellationToken(std::move(state));
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancelState> state)
    : state_(std::move(state)), flag_(state_.get()) {}

CancellationRegistration CancellationToken::Register(std::function<void()> fn) const {
    if (!state_ || !fn) return {};
    {
        // The flag is tested under the mutex that Cancel holds while setting it, so a callback
        // either joins the list before the drain or runs below; it cannot fall between.
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load(std::memory_order_acquire)) {
            if (state_->disposed) return {};
            std::uint64_t id = state_->nextId++;
            state_->callbacks.emplace_back(id, std::move(fn));
            return CancellationRegistration(state_, id);
        }
    }
    // Runs after the lock is released, so fn may use the same token; what it throws goes to the
    // caller of Register.
    fn();
    return {};
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<CancelState>()) {}

bool CancellationTokenSource::IsCancellationRequested() const {
    return state_ && state_->cancelled.load(std::memory_order_acquire);
}

bool CancellationTokenSource::IsDisposed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->disposed;
}

void CancellationTokenSource::Cancel() {
    if (!state_) throw std::logic_error("the cancellation source was moved from");
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.disposed) throw std::logic_error("the cancellation source is disposed");
    // Only the call that turns the flag from false to true drains the list; a later or concurrent
    // one returns without waiting for the callbacks.
    if (s.cancelled.exchange(true, std::memory_order_acq_rel)) return;
    std::exception_ptr first;
    while (!s.callbacks.empty()) {
        // Taken one at a time from the front, so a callback can still remove later ones: with A
        // and B registered, B does not run if A disposes it.
        auto [id, fn] = std::move(s.callbacks.front());
        s.callbacks.erase(s.callbacks.begin());
        s.runningId = id;
        s.runningThread = std::this_thread::get_id();
        // The mutex is not recursive; held here, it would deadlock a callback that registers or
        // disposes on this source.
        lock.unlock();
        try {
            fn();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
        lock.lock();
        s.runningId = 0;
        s.runningThread = {};
        s.callbackDone.notify_all();
    }
    lock.unlock();
    if (first) std::rethrow_exception(first);
}

void CancellationTokenSource::Dispose() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->disposed = true;
    state_->callbacks.clear();
}

namespace {
// One source per living component that was asked for its token; erased when the component goes.
std::unordered_map<const Component*, CancellationTokenSource>& DestroySources() {
    // Allocated and not freed, so the map is still there for components destroyed during static
    // destruction.
    static auto* sources = new std::unordered_map<const Component*, CancellationTokenSource>();
    return *sources;
}
}  // namespace

CancellationToken DestroyToken(Component& component) {
    if (component.IsDestroyed()) return CancellationToken::Canceled();
    auto& sources = DestroySources();
    auto it = sources.find(&component);
    if (it != sources.end()) return it->second.Token();
    auto& source = sources[&component];
    const Component* key = &component;
    component.AddDestroyListener([key] {
        auto& all = DestroySources();
        auto found = all.find(key);
        if (found == all.end()) return;
        // The source leaves the map before it cancels, since a callback may ask for another
        // component's token and so change the map.
        CancellationTokenSource source = std::move(found->second);
        all.erase(found);
        source.Cancel();
    });
    return source.Token();
}

}  // namespace engine::tasks
