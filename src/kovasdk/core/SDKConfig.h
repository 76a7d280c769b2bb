#pragma once
// The SDK's fixed values and its small process-wide configuration. Writes happen on the main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Settings.h"
#include "common/Value.h"

namespace KovaSDK::Core::Runtime::Config {

// The settings asset "KovaSdkSettings"; absent members fall back to the environment, then the defaults.
struct KovaSdkSettings {
    std::optional<std::string> THINKING_APPID;
    std::optional<std::string> THINKING_URL;
};
LANTERN_SETTINGS(KovaSdkSettings, THINKING_APPID, THINKING_URL)

class SDKConfig {
public:
    static inline std::optional<std::string> appId;
    static inline std::optional<std::string> secretKey;
    static inline std::string sdkVersion = "3.0.18";
    static inline std::optional<std::string> baseUrl;

    // The analytics project id of the SDK's own event tracking and its log receiver: the asset's value,
    // else $LANTERN_THINKING_APPID / $LANTERN_THINKING_URL, else the defaults. Read on first use. Any thread.
    static std::string THINKING_APPID();
    static std::string THINKING_URL();
    // Reads them again at the next use.
    static void ReloadThinkingForTesting();
    static constexpr const char* kDefaultThinkingAppId = "7be04f1a3c6d92e8b15a0c47f3d9e26b";
    static constexpr const char* kDefaultThinkingUrl = "https://127.0.0.1";

    static inline foundation::Dictionary WechatAdConfig = {
        {"rewarded_ad_id", foundation::Value("")},
        {"interstitial_ad_id", foundation::Value("")},
        {"multiton", foundation::Value(false)},
    };
    static inline foundation::Dictionary DouYinAdConfig = {
        {"rewarded_ad_id", foundation::Value("")},
        {"interstitial_ad_id", foundation::Value("")},
        {"multiton", foundation::Value(false)},
        {"multiton_reward_msg", foundation::Value(nlohmann::ordered_json::array())},
        {"multiton_reward_times", foundation::Value(0)},
        {"progress_tip", foundation::Value(false)},
    };
    static inline bool SkipAd = false;
};

class Constants {
public:
    static constexpr std::int32_t fail_code = 0;
    static constexpr std::int32_t success_code = 1;
    static constexpr std::int32_t cancel_code = 2;
    static constexpr const char* LoginTypeKey = "logintype";
    static constexpr const char* store_user = "Software\\KOVA\\User";
    static constexpr const char* key_id = "id";
    static constexpr const char* key_device_id = "dev_id";
    static constexpr const char* key_account = "account";
    static constexpr const char* key_realname = "realname";
    static constexpr const char* Adult = "Adult";
    static constexpr const char* Child = "Child";
    static constexpr const char* ADTypeReward = "Reward";
    static constexpr const char* ADTypeInterstitial = "Interstitial";
    static constexpr const char* ADTypeRewardinterstitial = "RewardInterstitial";
};

}  // namespace KovaSDK::Core::Runtime::Config

namespace KovaSDK::Core::Runtime::Utils {

class KovaSDKVersion {
public:
    static constexpr const char* SDKVersion = "3.0.18";
};

}  // namespace KovaSDK::Core::Runtime::Utils

class KovaConstant {
public:
    KovaConstant() = default;
    enum class LOGIN_THIRD_TYPE : std::int32_t {
        LOGIN_THIRD_TYPE_FACEBOOK = 1,
        LOGIN_THIRD_TYPE_TWITTER = 2,
        LOGIN_THIRD_TYPE_LINE = 3,
        LOGIN_THIRD_TYPE_GOOGLE_ID = 4,
        LOGIN_THIRD_TYPE_APPLE_ID = 5,
        LOGIN_THIRD_TYPE_MOBILE = 11,
    };
};
