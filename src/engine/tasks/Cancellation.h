#pragma once
// Cooperative cancellation: a source cancels, tokens observe, registrations call back once.
// Every operation here is thread-safe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/Error.h"

namespace engine {
class Component;
}

namespace engine::tasks {

// Thrown by an await whose token was cancelled (the throwing form of every wait that takes a token).
class OperationCanceled : public common::Error {
public:
    OperationCanceled() : Error("The operation was canceled.") {}
    const char* Kind() const noexcept override { return "OperationCanceled"; }
};

namespace detail {
struct CancelFlag {
    std::atomic<bool> cancelled{false};
};
struct CancelState;
}

// Keeps a callback registered with a token; Dispose (or destruction) removes it. When the callback is
// running on another thread at that moment, Dispose waits until it has returned.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { Dispose(); }

    void Dispose();
    bool IsActive() const { return state_ != nullptr; }

private:
    friend class CancellationToken;
    CancellationRegistration(std::shared_ptr<detail::CancelState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::shared_ptr<detail::CancelState> state_;
    std::uint64_t id_ = 0;
};

class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken() = default;
    static CancellationToken None() { return {}; }
    // A token that is cancelled already.
    static CancellationToken Canceled();

    bool IsCancellationRequested() const {
        return flag_ && flag_->cancelled.load(std::memory_order_acquire);
    }
    bool CanBeCanceled() const { return state_ != nullptr; }
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) throw OperationCanceled();
    }
    // Calls fn once on cancellation, on the cancelling thread; at once (here) when cancelled already.
    // A token that cannot be cancelled any more (none, or its source disposed) never calls it.
    CancellationRegistration Register(std::function<void()> fn) const;

    bool operator==(const CancellationToken& other) const { return state_ == other.state_; }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> state);
    std::shared_ptr<detail::CancelState> state_;
    const detail::CancelFlag* flag_ = nullptr;  // inside *state_
};

class CancellationTokenSource {
public:
    CancellationTokenSource();
    CancellationTokenSource(CancellationTokenSource&&) noexcept = default;
    CancellationTokenSource& operator=(CancellationTokenSource&&) noexcept = default;
    CancellationTokenSource(const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;
    ~CancellationTokenSource() = default;  // going away neither cancels nor disposes

    // Tokens keep answering after Dispose: a cancelled source's tokens stay cancelled.
    CancellationToken Token() const { return CancellationToken(state_); }
    bool IsCancellationRequested() const;
    bool IsDisposed() const;

    // Marks the tokens cancelled and runs the registered callbacks in registration order on this thread;
    // the first exception a callback throws is rethrown after all have run. A second Cancel does nothing.
    // Throws std::logic_error once the source is disposed.
    void Cancel();
    // Drops the registrations; later Cancel calls throw. Disposing twice is harmless.
    void Dispose();

private:
    std::shared_ptr<detail::CancelState> state_;
};

// A token cancelled when the component is destroyed (cancelled already when it is). Main thread.
CancellationToken DestroyToken(Component& component);

}  // namespace engine::tasks
