#pragma once
// The analytics module's agent: its shared instance of the first entry of the configuration's "Analytics" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/analytics/BaseAnalyticsAgent.h"

namespace KovaSDK::Modules::Analytics {

class AnalyticsAgentFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Analytics::BaseAnalyticsAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::Analytics
