#pragma once
// The billing module's agent: a new object of the first entry of the configuration's "Billing" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/billing/BaseBillingAgent.h"

namespace KovaSDK::Modules::Billing {

class BillingAgentFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Billing::BaseBillingAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::Billing
