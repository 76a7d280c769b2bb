/*
 * Copies a billing model into a new Java order object, one setter at a time, for the agents to
 * hand to their payment call.
 */
#include "kovasdk/modules/billing/OrderInfoBean.h"

#include "kovasdk/core/NativeSdk.h"

namespace KovaSDK::Modules::Billing {

platform::jni::JavaObject MakeOrderInfoBean(const KovaSDK::Models::BillingModel& model, bool withProductName) {
    // A local object, so if a setter throws the caller never receives a half-filled bean.
    platform::jni::JavaObject bean(NativeSdk::kOrderInfoBeanClass);
    // Setter names are plain strings resolved at run time; the C++ compiler can't catch a misspelt
    // one.
    bean.Call("setProductID", model.ProductId());
    bean.Call("setOldPurchaseID", model.OldPurchaseId());
    bean.Call("setPrice", model.Price());
    bean.Call("setExtendInfo", model.ExtendInfo());
    bean.Call("setServerId", model.ServerId());
    bean.Call("setServerName", model.ServerName());
    bean.Call("setRoleId", model.RoleId());
    bean.Call("setRoleName", model.RoleName());
    bean.Call("setRoleVIP", model.RoleVIP());
    bean.Call("setRoleLevel", model.RoleLevel());
    bean.Call("setIsSubscription", model.IsSubscription());
    bean.Call("setPayNotifyUrl", model.PayNotifyUrl());
    // The Alipay and WeChat agents pass true, the Google agent false.
    if (withProductName) bean.Call("setProductName", model.ProductName());
    return bean;
}

}  // namespace KovaSDK::Modules::Billing
