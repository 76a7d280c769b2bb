#pragma once
// For launcher tests that replace entries of LocalContentCalls: handles in the shapes the real content
// system never hands out, and a scope that restores the table.
//
//   ScopedContentCalls calls;                                   // Reset() now and at the end of the scope
//   calls->LoadAsset = [](const std::string& key) { return SucceededWithout<platform::content::Asset>("LoadAsset", key); };
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "launcher/LocalContentCalls.h"
#include "platform/content/Handle.h"

namespace contentcalls {

class ScopedContentCalls {
public:
    ScopedContentCalls() { LocalContentCalls::Reset(); }
    ~ScopedContentCalls() { LocalContentCalls::Reset(); }
    ScopedContentCalls(const ScopedContentCalls&) = delete;
    ScopedContentCalls& operator=(const ScopedContentCalls&) = delete;
    LocalContentCalls* operator->() const { return &LocalContentCalls::Current(); }
};

// A handle that is not valid from the start.
template <class T>
platform::content::Handle<T> Invalid() {
    return {};
}

// A finished operation that succeeded without storing a result.
template <class T>
platform::content::Handle<T> SucceededWithout(std::string kind, std::string detail = {}) {
    auto op = std::make_shared<platform::content::detail::ValueOperation<T>>(std::move(kind), std::move(detail));
    platform::content::Handle<T> handle(op);
    op->Succeed();
    return handle;
}

// A finished operation that succeeded with this result.
template <class T, class V>
platform::content::Handle<T> SucceededWith(std::string kind, V value, std::string detail = {}) {
    auto op = std::make_shared<platform::content::detail::ValueOperation<T>>(std::move(kind), std::move(detail));
    platform::content::Handle<T> handle(op);
    op->value = std::move(value);
    op->Succeed();
    return handle;
}

// A finished operation that failed with this error (reported to the content system's failure hook).
template <class T, class E>
platform::content::Handle<T> FailedWith(std::string kind, E error, std::string detail = {}) {
    auto op = std::make_shared<platform::content::detail::ValueOperation<T>>(std::move(kind), std::move(detail));
    platform::content::Handle<T> handle(op);
    op->Fail(std::make_exception_ptr(std::move(error)));
    return handle;
}

}  // namespace contentcalls
