#include "kovasdk/modules/notification/NativeAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Notification {

NativeAgent::NativeAgent() : _kovaSDK(NativeSdk::Instance()) {}

void NativeAgent::SubscribeTopic(const std::vector<std::string>& /*topics*/, Callback /*callback*/) {
    throw foundation::NotImplementedError("NativeAgent.SubscribeTopic is not implemented");
}

void NativeAgent::GetPushToken(PushTokenCallback callback) {
    auto proxy = KovaSDK::Bean::Result::CallbackConverter::Register<
        KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kGetPushToken, proxy);
}

namespace {

const bool kRegistered = [] {
    platform::hotupdate::TypeRegistry::Instance().Register(
        "Tessera", platform::hotupdate::TypeDefinition("KovaSDK.Modules.Notification.NativeAgent")
                       .Constructor<NativeAgent>());
    return true;
}();

}  // namespace

}  // namespace KovaSDK::Modules::Notification
