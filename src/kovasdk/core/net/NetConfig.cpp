#include "kovasdk/core/net/NetConfig.h"

#include <mutex>
#include <optional>

#include "kovasdk/core/SDKConfig.h"

namespace KovaSDK::Core::Runtime::Net {
namespace {

enum Index {
    kGameInfo, kLogin, kMinigameLogin, kWXExchange, kDYExchange, kLoginVerify, kUserRegister, kUserThirdLogin,
    kUserThirdLoginV2, kUserBind, kUserBindV2, kUserUnBind, kBindList, kBindListV2, kUserInfo, kUploadRole,
    kDevPay, kRemaingTime, kRealName, kPayLimit,
};

constexpr const char* kPaths[NetConfig::kCount] = {
    "game/info", "user/login", "minigame/user/third-login", "minigame/order/wechat-exchange",
    "minigame/order/douyin-exchange", "login/verify", "user/register", "user/third-login", "v2/user/third-login",
    "user/bind-third", "v2/user/bind-third", "user/unbind-third", "user/bind-list", "v2/user/bind-list",
    "user/info", "role/save", "order/mockpay-exchange", "anti-addiction/playable",
    "anti-addiction/identity-check", "anti-addiction/pay-limit",
};

std::string Address(Index index) {
    static std::mutex mutex;
    static std::optional<std::string> fixedBase;
    std::lock_guard lock(mutex);
    if (!fixedBase && Config::SDKConfig::baseUrl) fixedBase = *Config::SDKConfig::baseUrl;
    return fixedBase.value_or("") + kPaths[index];
}

}  // namespace

const char* const* NetConfig::Paths() { return kPaths; }

std::string NetConfig::GameInfoUrl() { return Address(kGameInfo); }
std::string NetConfig::LoginUrl() { return Address(kLogin); }
std::string NetConfig::MinigameLoginUrl() { return Address(kMinigameLogin); }
std::string NetConfig::WXExchangeUrl() { return Address(kWXExchange); }
std::string NetConfig::DYExchangeUrl() { return Address(kDYExchange); }
std::string NetConfig::LoginVerify() { return Address(kLoginVerify); }
std::string NetConfig::UserRegisterUrl() { return Address(kUserRegister); }
std::string NetConfig::UserThirdLoginUrl() { return Address(kUserThirdLogin); }
std::string NetConfig::UserThirdLoginUrl_v2() { return Address(kUserThirdLoginV2); }
std::string NetConfig::UserBindUrl() { return Address(kUserBind); }
std::string NetConfig::UserBindUrl_v2() { return Address(kUserBindV2); }
std::string NetConfig::UserUnBindThirdAccount() { return Address(kUserUnBind); }
std::string NetConfig::BindList() { return Address(kBindList); }
std::string NetConfig::BindList_v2() { return Address(kBindListV2); }
std::string NetConfig::UserInfoUrl() { return Address(kUserInfo); }
std::string NetConfig::UploadRoleUrl() { return Address(kUploadRole); }
std::string NetConfig::DevPayUrl() { return Address(kDevPay); }
std::string NetConfig::RemaingTimeUrl() { return Address(kRemaingTime); }
std::string NetConfig::RealNameUrl() { return Address(kRealName); }
std::string NetConfig::PayLimitUrl() { return Address(kPayLimit); }

}  // namespace KovaSDK::Core::Runtime::Net
