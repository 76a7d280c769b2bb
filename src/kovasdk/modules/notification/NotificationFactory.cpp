/*
 * Resolves the notification agent by giving FirstAgent the list's name, the configuration member
 * that holds it and the required base type.
 */
#include "kovasdk/modules/notification/NotificationFactory.h"

namespace KovaSDK::Modules::Notification {

std::shared_ptr<KovaSDK::Modules::Notification::BaseNotificationAgent> NotificationFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::Notification::BaseNotificationAgent>(
        "Notification", &Module::Notification, "notification", Creation::NewObject,
        "KovaSDK.Modules.Notification.BaseNotificationAgent");
}

}  // namespace KovaSDK::Modules::Notification
