#pragma once
// Push notifications: answers arrive once, on the native SDK's thread.
#include <functional>
#include <string>
#include <vector>

#include "kovasdk/core/Results.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Interfaces {

// Declares only the first operation of the notification base.
class ISubscirbeTopic {
public:
    using Callback = std::function<void(const KovaSDK::Core::Runtime::Bean::Result::NotificationResult&)>;

    virtual ~ISubscirbeTopic() = default;
    virtual void SubscribeTopic(const std::vector<std::string>& topics, Callback callback) = 0;
};

}  // namespace KovaSDK::Interfaces

namespace KovaSDK::Modules::Notification {

class BaseNotificationAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::ISubscirbeTopic {
public:
    using PushTokenCallback = std::function<void(const KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult&)>;

    void SubscribeTopic(const std::vector<std::string>& topics, Callback callback) override = 0;
    virtual void GetPushToken(PushTokenCallback callback) = 0;
};

}  // namespace KovaSDK::Modules::Notification
