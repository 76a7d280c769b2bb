#pragma once
// Operation handles of the content system.
//
// Every operation returns a handle. Copies of a handle refer to the same operation; Release() on any of them
// releases the operation for all (a running download is cancelled, its partial files kept for a resume), and
// from then on IsValid() is false and every other read throws InvalidHandleError. Handles are read and
// released on the main thread. They model engine::AsyncOperation: `co_await handle;` in a task continues on
// the main thread once the operation is done (or was released).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/AsyncOperation.h"

namespace platform::content {

enum class OperationStatus { None, Succeeded, Failed };
const char* ToString(OperationStatus status);

struct DownloadProgress {
    std::int64_t totalBytes = 0;
    std::int64_t downloadedBytes = 0;
    bool isDone = false;
    // 0..1; 1 when nothing is to be downloaded or the download is done.
    float Percent() const;
};

class ContentSystem;

namespace detail {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation(std::string kind, std::string detail) : kind_(std::move(kind)), detail_(std::move(detail)) {}
    virtual ~Operation() = default;

    bool IsDone() const { return done_; }
    OperationStatus Status() const { return status_; }
    std::exception_ptr Error() const { return error_; }
    std::uint64_t Generation() const { return generation_; }
    bool IsReleased() const { return released_; }
    std::string ToString() const;

    // Main thread. Set by the operation as it advances.
    void SetPercent(float percent) { percent_ = percent; }
    virtual float Percent() const { return done_ ? 1.0f : percent_; }
    virtual DownloadProgress Progress() const { return {0, 0, done_}; }

    void OnCompleted(std::function<void()> fn);
    // End the operation (main thread, once; later calls are ignored). Fail reports to the failure hook.
    void Succeed();
    void Fail(std::exception_ptr error);
    // Invalidates every handle; a running operation is cancelled and its waiters run.
    void Release();
    // Called once when a running operation is released.
    std::function<void()> onCancel;

private:
    void Finish();
    std::string kind_, detail_;
    bool done_ = false;
    bool released_ = false;
    OperationStatus status_ = OperationStatus::None;
    std::exception_ptr error_;
    float percent_ = 0;
    std::uint64_t generation_ = 1;
    std::vector<std::function<void()>> callbacks_;
};

template <class T>
class ValueOperation : public Operation {
public:
    using Operation::Operation;
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
};

}  // namespace detail

// The untyped part of a handle; the failure hook receives this.
class OperationHandle {
public:
    OperationHandle() = default;

    bool IsValid() const { return op_ && op_->Generation() == generation_ && !op_->IsReleased(); }
    explicit operator bool() const { return IsValid(); }
    bool IsDone() const { return Op().IsDone(); }
    OperationStatus Status() const { return Op().Status(); }
    // 0..1.
    float PercentComplete() const { return Op().Percent(); }
    // The failure, or null while running and on success.
    std::exception_ptr Error() const { return Op().Error(); }
    // Text of the failure ("" when none).
    std::string ErrorMessage() const;
    // Throws the failure, when there is one.
    void ThrowIfFailed() const {
        if (auto e = Error()) std::rethrow_exception(e);
    }
    DownloadProgress GetDownloadProgress() const { return Op().Progress(); }
    void OnCompleted(std::function<void()> fn) const { Op().OnCompleted(std::move(fn)); }
    void Release();
    // "<operation> '<what>' (<status>)", also for a released handle.
    std::string ToString() const;

protected:
    friend class ContentSystem;
    explicit OperationHandle(std::shared_ptr<detail::Operation> op) : op_(std::move(op)), generation_(op_->Generation()) {}
    detail::Operation& Op() const;
    std::shared_ptr<detail::Operation> op_;
    std::uint64_t generation_ = 0;
};

template <class T>
class Handle : public OperationHandle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<detail::ValueOperation<T>> op) : OperationHandle(op) {}

    // The result of a succeeded operation; throws the failure of a failed one and std::logic_error while running.
    template <class U = T>
        requires(!std::is_void_v<U>)
    const U& Result() const {
        auto& op = static_cast<detail::ValueOperation<T>&>(Op());
        ThrowIfFailed();
        if (!op.value) throw std::logic_error(ToString() + " has no result yet");
        return *op.value;
    }
};

static_assert(engine::AsyncOperation<Handle<int>>);
static_assert(engine::AsyncOperation<Handle<void>>);

}  // namespace platform::content
