#pragma once
// Push notifications through the native SDK: GetPushToken is answered once, on the native SDK's thread;
// SubscribeTopic is not implemented (NotImplementedError, no native call, no callback).
// Holds the native SDK singleton, taken by the constructor.
#include <string>
#include <vector>

#include "kovasdk/modules/notification/BaseNotificationAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Notification {

class NativeAgent : public BaseNotificationAgent {
public:
    NativeAgent();

    void SubscribeTopic(const std::vector<std::string>& topics, Callback callback) override;
    void GetPushToken(PushTokenCallback callback) override;
    std::string ToString() const override { return "KovaSDK.Modules.Notification.NativeAgent"; }

private:
    platform::jni::JavaObject _kovaSDK;
};

}  // namespace KovaSDK::Modules::Notification
