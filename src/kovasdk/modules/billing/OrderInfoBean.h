#pragma once
// The native order bean of a purchase, shared by the billing agents.
#include "kovasdk/models/BillingModel.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Billing {

// A new QDOrderInfoBean filled from model, setters in the native SDK's order; an absent OldPurchaseId
// goes as Java null, Price as a Java int. setProductName comes last, and only when withProductName is set.
// Errors of the bridge (a setter that throws) pass to the caller; the bean's reference is released then.
platform::jni::JavaObject MakeOrderInfoBean(const KovaSDK::Models::BillingModel& model, bool withProductName);

}  // namespace KovaSDK::Modules::Billing
