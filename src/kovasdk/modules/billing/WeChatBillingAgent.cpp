/*
 * Sends a WeChat purchase to the native SDK by the same bean, proxy and call steps as the Alipay
 * agent, differing in the native method it names.
 */
#include "kovasdk/modules/billing/WeChatBillingAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/billing/OrderInfoBean.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Billing {

using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::CallbackConverter;

WeChatBillingAgent::WeChatBillingAgent() : _kovaSDK(NativeSdk::Instance()) {}

void WeChatBillingAgent::Billing(const KovaSDK::Models::BillingModel& model, IBilling::Callback callback) {
    auto bean = MakeOrderInfoBean(model, true);
    // The callback is moved into the proxy and must not be used here afterwards.
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kWxpay, bean, proxy);
}

// Returns normally without doing anything, so callers may invoke it through IBilling, whereas the
// Alipay agent throws.
void WeChatBillingAgent::Recover() {}

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<WeChatBillingAgent>("KovaSDK.Modules.Billing.WeChatBillingAgent"));

}  // namespace

}  // namespace KovaSDK::Modules::Billing
