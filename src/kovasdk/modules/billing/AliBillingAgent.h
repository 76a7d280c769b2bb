#pragma once
// Alipay: alipay with the whole order, setProductName last. Recover is not implemented
// (NotImplementedError).
// A new object per factory call; holds the native SDK singleton, taken by the constructor. Every purchase
// builds a fresh order bean whose reference is released when the call returns. The answer runs the
// callback once, on the native SDK's thread; errors of the bridge and an empty callback pass to the caller.
#include <string>
#include <vector>

#include "kovasdk/modules/billing/BaseBillingAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Billing {

class AliBillingAgent : public BaseBillingAgent {
public:
    AliBillingAgent();

    void Billing(const KovaSDK::Models::BillingModel& model, IBilling::Callback callback) override;
    void Recover() override;
    std::string ToString() const override { return "KovaSDK.Modules.Billing.AliBillingAgent"; }

private:
    platform::jni::JavaObject _kovaSDK;
};

}  // namespace KovaSDK::Modules::Billing
