/*
 * Requests the billing agent with Creation::NewObject, so separate calls do not share one agent
 * object.
 */
#include "kovasdk/modules/billing/BillingAgentFactory.h"

namespace KovaSDK::Modules::Billing {

std::shared_ptr<KovaSDK::Modules::Billing::BaseBillingAgent> BillingAgentFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::Billing::BaseBillingAgent>(
        "Billing", &Module::Billing, "billing", Creation::NewObject, "KovaSDK.Modules.Billing.BaseBillingAgent");
}

}  // namespace KovaSDK::Modules::Billing
