#pragma once
// The notification module's agent: a new object of the first entry of the configuration's "Notification" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/notification/BaseNotificationAgent.h"

namespace KovaSDK::Modules::Notification {

class NotificationFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Notification::BaseNotificationAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::Notification
