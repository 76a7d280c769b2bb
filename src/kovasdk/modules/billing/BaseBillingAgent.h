#pragma once
// Base of the billing agents: one purchase per Billing call, answered once on the native SDK's thread.
// No state.
#include "kovasdk/modules/billing/BillingInterfaces.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Billing {

class BaseBillingAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::IBilling {
public:
    void Billing(const KovaSDK::Models::BillingModel& model, Callback callback) override = 0;
    void Recover() override = 0;
};

}  // namespace KovaSDK::Modules::Billing
