/*
 * Sends an Alipay purchase to the native SDK in three steps: fill an order bean, wrap the callback
 * in a proxy, and pass both in one call.
 */
#include "kovasdk/modules/billing/AliBillingAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/billing/OrderInfoBean.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Billing {

using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::CallbackConverter;

AliBillingAgent::AliBillingAgent() : _kovaSDK(NativeSdk::Instance()) {}

void AliBillingAgent::Billing(const KovaSDK::Models::BillingModel& model, IBilling::Callback callback) {
    // Built before the callback is registered, so a failing setter leaves no registration behind.
    auto bean = MakeOrderInfoBean(model, true);
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kAlipay, bean, proxy);
}

// Throws, where the Google agent forwards the call and the WeChat agent does nothing.
void AliBillingAgent::Recover() { throw foundation::NotImplementedError("AliBillingAgent.Recover is not implemented"); }

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<AliBillingAgent>("KovaSDK.Modules.Billing.AliBillingAgent"));

}  // namespace

}  // namespace KovaSDK::Modules::Billing
