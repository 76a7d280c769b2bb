/*
 * Delivers results to callbacks. All the public ways of answering end in Answer, so the handling
 * of empty callbacks and of results that are not objects is the same for each.
 */
#include "kovasdk/core/base/Listener.h"

#include "kovasdk/core/StatusCodes.h"

namespace KovaSDK::Core::Runtime::Base {
namespace {
// A null status marks a failure: the result then keeps the "code" it came with, if there is one.
// Success and Cancel overwrite it.
void Answer(const Callback& action, Json result, const KovaSDK::Bean::Result::Status* status) {
    if (!action) return;
    if (!result.is_object()) result = Json::object();
    if (status) result["code"] = status->Code();
    action(std::move(result));
}
}  // namespace

Listener& Listener::GetInstance() {
    static Listener instance;
    return instance;
}

void Listener::Success(const Callback& action, Json result) {
    Answer(action, std::move(result), &KovaSDK::Core::Event::BaseCode::Success());
}
void Listener::Cancel(const Callback& action, Json result) {
    Answer(action, std::move(result), &KovaSDK::Core::Event::BaseCode::Cancel());
}
void Listener::Fail(const Callback& action, Json result) { Answer(action, std::move(result), nullptr); }

// The overloads with an event exist for callers that have one at hand; they forward to the
// two-argument forms.
void Listener::Success(const Callback& action, Json result, const Event::SDKEvent&) {
    Success(action, std::move(result));
}
void Listener::Cancel(const Callback& action, Json result, const Event::SDKEvent&) {
    Cancel(action, std::move(result));
}
void Listener::Fail(const Callback& action, Json result, const Event::SDKEvent&) {
    Fail(action, std::move(result));
}

}  // namespace KovaSDK::Core::Runtime::Base
