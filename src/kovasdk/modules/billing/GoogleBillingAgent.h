#pragma once
// Google Play: pay, product details (getInAPPSkuDetail / getSUBSSkuDetail, ids as one String[]) and
// recover(). setProductName is not sent.
// A new object per factory call; holds the native SDK singleton, taken by the constructor. Every purchase
// builds a fresh order bean whose reference is released when the call returns. The answer runs the
// callback once, on the native SDK's thread; errors of the bridge and an empty callback pass to the caller.
#include <string>
#include <vector>

#include "kovasdk/modules/billing/BaseBillingAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Billing {

class GoogleBillingAgent : public BaseBillingAgent, public KovaSDK::Interfaces::IProductDetails {
public:
    GoogleBillingAgent();

    void Billing(const KovaSDK::Models::BillingModel& model, IBilling::Callback callback) override;
    void Recover() override;
    void GetProductDetails(const std::vector<std::string>& productIDs, IProductDetails::Callback callback,
                           bool isSubscription) override;
    std::string ToString() const override { return "KovaSDK.Modules.Billing.GoogleBillingAgent"; }

private:
    platform::jni::JavaObject _kovaSDK;
};

}  // namespace KovaSDK::Modules::Billing
