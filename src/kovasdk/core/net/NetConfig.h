#pragma once
// The account server's 20 addresses: SDKConfig::baseUrl followed directly by a path. The table is fixed at the
// first use after the base URL is set; uses before that give the bare paths and fix nothing. Any thread.
#include <string>

namespace KovaSDK::Core::Runtime::Net {

class NetConfig {
public:
    static std::string GameInfoUrl();
    static std::string LoginUrl();
    static std::string MinigameLoginUrl();
    static std::string WXExchangeUrl();
    static std::string DYExchangeUrl();
    static std::string LoginVerify();
    static std::string UserRegisterUrl();
    static std::string UserThirdLoginUrl();
    static std::string UserThirdLoginUrl_v2();
    static std::string UserBindUrl();
    static std::string UserBindUrl_v2();
    static std::string UserUnBindThirdAccount();
    static std::string BindList();
    static std::string BindList_v2();
    static std::string UserInfoUrl();
    static std::string UploadRoleUrl();
    static std::string DevPayUrl();
    static std::string RemaingTimeUrl();
    static std::string RealNameUrl();
    static std::string PayLimitUrl();

    // The 20 paths in table order ("game/info", "user/login", ...).
    static const char* const* Paths();
    static constexpr int kCount = 20;
};

}  // namespace KovaSDK::Core::Runtime::Net
