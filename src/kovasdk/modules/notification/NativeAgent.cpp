/*
 * Requests a push token from the native SDK through a proxy made from the callback, and declares
 * the class to the type registry.
 */
#include "kovasdk/modules/notification/NativeAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Notification {

// Taken once and kept for the object's life, where SurveyMonkeyAgent fetches the singleton for
// each survey.
NativeAgent::NativeAgent() : _kovaSDK(NativeSdk::Instance()) {}

void NativeAgent::SubscribeTopic(const std::vector<std::string>& /*topics*/, Callback /*callback*/) {
    throw foundation::NotImplementedError("NativeAgent.SubscribeTopic is not implemented");
}

void NativeAgent::GetPushToken(PushTokenCallback callback) {
    // The result type named here must stay the one that PushTokenCallback accepts.
    auto proxy = KovaSDK::Bean::Result::CallbackConverter::Register<
        KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kGetPushToken, proxy);
}

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<NativeAgent>("KovaSDK.Modules.Notification.NativeAgent"));

}  // namespace

}  // namespace KovaSDK::Modules::Notification
