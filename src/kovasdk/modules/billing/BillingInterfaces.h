/*
 * Splits billing into two interfaces: purchase and recovery in one, product lookup in the other,
 * each reporting through its own callback type.
 */
#pragma once
// What the facade reaches the billing agent through.
#include <functional>
#include <string>
#include <vector>

#include "kovasdk/core/Results.h"
#include "kovasdk/models/BillingModel.h"

namespace KovaSDK::Interfaces {

class IBilling {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::BasicResult&)>;

    virtual ~IBilling() = default;
    virtual void Billing(const KovaSDK::Models::BillingModel& model, Callback callback) = 0;
    virtual void Recover() = 0;
};

// Separate from IBilling because not every billing agent offers it: GoogleBillingAgent implements
// it, the Alipay and WeChat agents don't.
class IProductDetails {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::GetProductDetailsResult&)>;

    virtual ~IProductDetails() = default;
    // isSubscription covers the whole list, so mixed products need two calls.
    virtual void GetProductDetails(const std::vector<std::string>& productIDs, Callback callback,
                                   bool isSubscription) = 0;
};

}  // namespace KovaSDK::Interfaces
