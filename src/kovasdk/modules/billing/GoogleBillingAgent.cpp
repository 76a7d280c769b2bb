/*
 * Forwards purchases, recovery and product queries to the native SDK object taken at construction.
 * Calls that expect an answer first wrap their callback in a proxy typed for the result, then pass
 * it as the last argument.
 */
#include "kovasdk/modules/billing/GoogleBillingAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/billing/OrderInfoBean.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Billing {

using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::CallbackConverter;

GoogleBillingAgent::GoogleBillingAgent() : _kovaSDK(NativeSdk::Instance()) {}

void GoogleBillingAgent::Billing(const KovaSDK::Models::BillingModel& model, IBilling::Callback callback) {
    // The product name is left out here, unlike in the Alipay and WeChat agents.
    auto bean = MakeOrderInfoBean(model, false);
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kPay, bean, proxy);
}

// Takes no callback, so the caller gets no result from this call.
void GoogleBillingAgent::Recover() { _kovaSDK.Call(NativeSdk::kRecover); }

// Callback must be qualified, since both base interfaces declare that name and the bare form would
// be ambiguous.
void GoogleBillingAgent::GetProductDetails(const std::vector<std::string>& productIDs,
                                           IProductDetails::Callback callback, bool isSubscription) {
    auto proxy = CallbackConverter::Register<KovaSDK::Bean::Result::GetProductDetailsResult>(std::move(callback));
    // The flag picks one native method for all ids: true queries subscriptions, false in-app
    // products.
    _kovaSDK.Call(isSubscription ? NativeSdk::kGetSUBSSkuDetail : NativeSdk::kGetInAPPSkuDetail, productIDs, proxy);
}

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<GoogleBillingAgent>("KovaSDK.Modules.Billing.GoogleBillingAgent"));

}  // namespace

}  // namespace KovaSDK::Modules::Billing
