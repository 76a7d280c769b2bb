#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/PackagedResources.h"
#include "kovasdk/core/SDKConfig.h"
#include "support/TempDir.h"

using namespace KovaSDK::Core::Runtime::Utils;
using namespace KovaSDK::Core::Runtime::Config;

TEST(SDKConfig, InitialValues) {
    EXPECT_FALSE(SDKConfig::appId.has_value());
    EXPECT_FALSE(SDKConfig::secretKey.has_value());
    EXPECT_FALSE(SDKConfig::baseUrl.has_value());
    EXPECT_EQ(SDKConfig::sdkVersion, "3.0.18");
    EXPECT_STREQ(KovaSDKVersion::SDKVersion, "3.0.18");
    EXPECT_EQ(SDKConfig::WechatAdConfig.ToJson().dump(),
              R"({"rewarded_ad_id":"","interstitial_ad_id":"","multiton":false})");
    EXPECT_EQ(SDKConfig::DouYinAdConfig.ToJson().dump(),
              R"({"rewarded_ad_id":"","interstitial_ad_id":"","multiton":false,"multiton_reward_msg":[],"multiton_reward_times":0,"progress_tip":false})");
    EXPECT_FALSE(SDKConfig::SkipAd);
    EXPECT_EQ(std::string(Constants::store_user), std::string("Software") + '\\' + "KOVA" + '\\' + "User");
    EXPECT_STREQ(Constants::key_device_id, "dev_id");
    EXPECT_EQ(static_cast<int>(KovaConstant::LOGIN_THIRD_TYPE::LOGIN_THIRD_TYPE_MOBILE), 11);
}

TEST(SDKConfig, ThinkingSettingsComeFromTheAssetBeforeTheEnvironment) {
    testsupport::TempDir resources;
    std::ofstream(resources / "KovaSdkSettings.json") << R"({"THINKING_URL": "https://127.0.0.1:9443"})";
    engine::PackagedResources::SetResourcesPath(resources.Str());
    setenv("LANTERN_THINKING_APPID", "0123456789abcdef0123456789abcdef", 1);
    setenv("LANTERN_THINKING_URL", "https://127.0.0.1:1", 1);
    SDKConfig::ReloadThinkingForTesting();
    EXPECT_EQ(SDKConfig::THINKING_APPID(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(SDKConfig::THINKING_URL(), "https://127.0.0.1:9443");
    engine::PackagedResources::SetResourcesPath("");
}

TEST(SDKConfig, ThinkingSettingsDefaults) {
    unsetenv("LANTERN_THINKING_APPID");
    unsetenv("LANTERN_THINKING_URL");
    testsupport::TempDir empty;
    engine::PackagedResources::SetResourcesPath(empty.Str());
    SDKConfig::ReloadThinkingForTesting();
    EXPECT_EQ(SDKConfig::THINKING_APPID(), "7be04f1a3c6d92e8b15a0c47f3d9e26b");
    EXPECT_EQ(SDKConfig::THINKING_URL(), "https://127.0.0.1");
    engine::PackagedResources::SetResourcesPath("");
}
