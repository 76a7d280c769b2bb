/*
 * Ends operations and answers the handles that look at them. Succeed, Fail and Release each move
 * the callback list out before running it, so a callback that registers another on the main thread
 * has it run at once instead of changing the list being walked. Release also raises the
 * generation, which every copy of a handle compares with the one it stored, so all copies turn
 * invalid together.
 */
#include "platform/content/Handle.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/FrameLoop.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Errors.h"

namespace platform::content {

const char* ToString(OperationStatus status) {
    switch (status) {
        case OperationStatus::None: return "None";
        case OperationStatus::Succeeded: return "Succeeded";
        case OperationStatus::Failed: return "Failed";
    }
    return "?";
}

float DownloadProgress::Percent() const {
    // A total of 0 counts as complete, which also keeps the division defined. 50 of 200 bytes
    // gives 0.25.
    if (isDone || totalBytes <= 0) return 1.0f;
    return std::clamp(static_cast<float>(static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes)), 0.0f, 1.0f);
}

namespace detail {

std::string Operation::ToString() const {
    return detail_.empty() ? fmt::format("{} ({})", kind_, content::ToString(status_))
                           : fmt::format("{} '{}' ({})", kind_, detail_, content::ToString(status_));
}

void Operation::OnCompleted(std::function<void()> fn) {
    if (!fn) return;
    if (done_ || released_) {
        if (engine::IsMainThread())
            fn();
        else
            engine::FrameLoop::Instance().Post(engine::Stage::Update, std::move(fn));
        return;
    }
    callbacks_.push_back(std::move(fn));
}

void Operation::Succeed() {
    if (done_ || released_) return;
    status_ = OperationStatus::Succeeded;
    Finish();
}

void Operation::Fail(std::exception_ptr error) {
    if (done_ || released_) return;
    status_ = OperationStatus::Failed;
    error_ = error;
    // Set before the report, so the hook sees a finished operation and a nested Succeed or Fail
    // returns at its guard.
    done_ = true;
    ContentSystem::ReportFailure(*this, error);
    Finish();
}

void Operation::Finish() {
    done_ = true;
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& fn : callbacks) fn();
}

void Operation::Release() {
    if (released_) return;
    ++generation_;
    released_ = true;
    bool running = !done_;
    if (running) {
        // released_ is already set, so a Succeed or Fail that the cancel function sets off is
        // ignored.
        if (auto cancel = std::move(onCancel)) cancel();
    }
    onCancel = nullptr;
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& fn : callbacks) fn();
}

}  // namespace detail

detail::Operation& OperationHandle::Op() const {
    if (!IsValid()) throw InvalidHandleError();
    return *op_;
}

std::string OperationHandle::ErrorMessage() const {
    return common::ExceptionText(Error());
}

void OperationHandle::Release() {
    if (!IsValid()) throw InvalidHandleError();
    op_->Release();
    op_.reset();
}

std::string OperationHandle::ToString() const {
    if (!op_) return "OperationHandle (invalid)";
    // The other copies keep op_ after a release, so they can still name the operation.
    if (!IsValid()) return op_->ToString() + " [released]";
    return op_->ToString();
}

}  // namespace platform::content
