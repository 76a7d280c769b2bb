/*
 * Selects the analytics agent through FirstAgent in shared-instance mode, so the object comes from
 * its class's "Instance" property and not from a constructor.
 */
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"

namespace KovaSDK::Modules::Analytics {

std::shared_ptr<KovaSDK::Modules::Analytics::BaseAnalyticsAgent> AnalyticsAgentFactory::GetInstance() {
    // The first string becomes part of the class name looked up; the last one only words the cast
    // error.
    return FirstAgent<KovaSDK::Modules::Analytics::BaseAnalyticsAgent>("Analytics", &Module::Analytics, "analytics",
                                                                       Creation::SharedInstance,
                                                                       "KovaSDK.Modules.Analytics.BaseAnalyticsAgent");
}

}  // namespace KovaSDK::Modules::Analytics
