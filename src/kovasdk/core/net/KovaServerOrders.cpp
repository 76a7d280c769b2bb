// KovaServer's order operations: the two mini-game virtual-currency exchanges and the test payment.
#include "common/Error.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/SystemUtil.h"
#include "kovasdk/core/net/KovaServer.h"
#include "kovasdk/core/net/KovaServerSend.h"
#include "kovasdk/core/net/NetConfig.h"
#include "kovasdk/models/BillingModel.h"

namespace KovaSDK::Core::Runtime::Net {

using Config::Constants;
using Config::SDKConfig;
using Utils::LocalData;
using Utils::SystemUtil;

namespace {

void VirtualBilling(const std::string& url, const KovaSDK::Models::BillingModel* info, const std::string& payType,
                    const SuccessCallback& onResponse, const FailCallback& onFailure) {
    if (!info) throw foundation::ArgumentMissingError("a virtual-currency order needs an order");
    NetBean bean(url);
    bean.Add("appid", SDKConfig::appId)
        .Add("user_id", LocalData::Get(Constants::key_id))
        .Add("product_id", info->ProductId())
        .Add("product_name", info->ProductName())
        .Add("role_id", info->RoleId())
        .Add("role_name", info->RoleName())
        .Add("price", std::to_string(info->Price()))
        .Add("pay_notify_url", info->PayNotifyUrl())
        .Add("pay_type", payType)
        .Add("env", 0)
        .Add("extend", info->ExtendInfo())
        .Add("platform", "Android")
        .Add("device", SystemUtil::GetUuid())
        .Add("sdk_version", "3.0.18")
        .Add("server_id", info->ServerId())
        .Add("server_name", info->ServerName())
        .Add("vip", info->RoleVIP())
        .Add("level", info->RoleLevel());
    detail::Send(bean, onResponse, onFailure, detail::Logged(onResponse, onFailure));
}

}  // namespace

void KovaServer::WeChatVirtualBilling(const KovaSDK::Models::BillingModel* info, const std::string& payType,
                                      SuccessCallback onResponse, FailCallback onFailure) {
    VirtualBilling(NetConfig::WXExchangeUrl(), info, payType, onResponse, onFailure);
}

void KovaServer::DouYinVirtualBilling(const KovaSDK::Models::BillingModel* info, const std::string& payType,
                                      SuccessCallback onResponse, FailCallback onFailure) {
    VirtualBilling(NetConfig::DYExchangeUrl(), info, payType, onResponse, onFailure);
}

void KovaServer::devPay(const KovaSDK::Models::BillingModel* order, SuccessCallback onResponse,
                        FailCallback onFailure) {
    if (!order) throw foundation::ArgumentMissingError("devPay needs an order");
    NetBean bean(NetConfig::DevPayUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("user_id", LocalData::Get(Constants::key_id))
        .Add("product_id", order->ProductId())
        .Add("price", static_cast<int>(order->Price()))
        .Add("extend", order->ExtendInfo())
        .Add("platform", "windows")
        .Add("device", SystemUtil::GetUuid())
        .Add("server_id", order->ServerId())
        .Add("server_name", order->ServerName())
        .Add("role_id", order->RoleId())
        .Add("role_name", order->RoleName())
        .Add("vip", order->RoleVIP())
        .Add("level", order->RoleLevel())
        .Add("lang", "1")
        .Add("pay_notify_url", order->PayNotifyUrl());
    detail::Send(bean, onResponse, onFailure, detail::Plain(onResponse, onFailure));
}

}  // namespace KovaSDK::Core::Runtime::Net
