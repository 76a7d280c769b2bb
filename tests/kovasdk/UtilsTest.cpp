#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "KovaTestSupport.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "engine/App.h"
#include "engine/Camera.h"
#include "engine/FrameLoop.h"
#include "engine/PackagedResources.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/Transform.h"
#include "foundation/Guid.h"
#include "common/Error.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StringUtil.h"
#include "kovasdk/core/SystemUtil.h"
#include "kovasdk/core/UITools.h"

using namespace KovaSDK::utils;
using namespace KovaSDK::Core::Runtime::Utils;
using namespace KovaSDK::Core::Runtime::Config;
using foundation::DateTime;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::SetPersistentDataPath(dir_.Str());
        engine::Preferences::Reload();
    }
    void TearDown() override { engine::Preferences::Reload(); }
    testsupport::TempDir dir_;
};

}  // namespace

TEST(StringUtil, IdCardVerification) {
    const std::pair<const char*, bool> cases[] = {
        {"11010519491231002X", true},
        {"11010519491231002x", true},
        {"440300199001011238", true},
        {"440300199001011239", false},   // wrong check character
        {"44030019900101123", false},    // 17 characters
        {"4403001990010112380", false},  // 19 characters
        {"440300|99001011238", false},
        {"4403001990010112X8", false},
        {"110101200000010019", true},    // month 00 passes the form
        {"110101200013010016", false},   // month 13
        {"110101200001320019", false},   // day 32
        {"040300199001011238", false},   // leading 0
        {"440300099001011238", false},   // year starting 0
        {"", false},
    };
    for (auto [id, ok] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(StringUtil::IdCardVerification(id), ok);
    }
}

TEST(StringUtil, AgeTheDayBeforeAndOnTheBirthday) {
    testsupport::LogCapture log;
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520", DateTime::FromFields(2027, 5, 19)), 26);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520xyz", DateTime::FromFields(2027, 5, 20)), 27);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520", DateTime::FromFields(2027, 4, 30)), 26);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000229", DateTime::FromFields(2027, 3, 1)), 27);
    EXPECT_EQ(log.Texts(engine::LogType::Log).front(), "2000 : 05 : 20");

    DateTime now = DateTime::Now();
    std::string tenYearsAgo = now.Format("yyyy").empty() ? "" : std::to_string(now.Year() - 10) + now.Format("MMdd");
    if (now.Month() == 2 && now.Day() == 29) tenYearsAgo = std::to_string(now.Year() - 10) + "0228";
    EXPECT_EQ(StringUtil::GetAgeFromBirth(tenYearsAgo), 10);

    for (const char* bad : {"2000ab20", "20000230", "20001301", "20000500", "2000", "00000101"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StringUtil::GetAgeFromBirth(bad, now), foundation::InvalidDataError);
    }
}

TEST(StringUtil, GetIntFromString) {
    testsupport::LogCapture log;
    const std::pair<const char*, int> cases[] = {{"12", 12}, {"-7", -7}, {" 42 ", 42}, {"+3", 3},
                                                 {"1.5", 0}, {"99999999999", 0}, {"", 0}, {"-", 0}, {"0x1", 0}};
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StringUtil::getIntFromString(text), value);
    }
    EXPECT_EQ(log.Texts(engine::LogType::Log),
              (std::vector<std::string>{"parse fail: 1.5", "parse fail: 99999999999", "parse fail: ", "parse fail: -",
                                        "parse fail: 0x1"}));
}

TEST(Zson, FromJsonGivesObjectsOnly) {
    testsupport::LogCapture log;
    EXPECT_EQ(Zson::FromJson("[1]"), std::nullopt);
    EXPECT_EQ(Zson::FromJson("not json"), std::nullopt);
    EXPECT_EQ(Zson::FromJson(""), std::nullopt);
    EXPECT_EQ(Zson::FromJson("\"text\""), std::nullopt);
    auto object = Zson::FromJson(R"({"b": 1, "a": [2]})");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->dump(), R"({"b":1,"a":[2]})");
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(PreferencesTest, GetUuidMakesOneIdThatSurvivesAReload) {
    testing::internal::CaptureStdout();
    std::string id = SystemUtil::GetUuid();
    std::string again = SystemUtil::GetDeviceID();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << id;
    EXPECT_EQ(again, id);
    EXPECT_EQ(out, "Generated GUID: " + id + "\n");

    engine::Preferences::Reload();  // as after a restart: read back from the file
    testing::internal::CaptureStdout();
    EXPECT_EQ(SystemUtil::GetUuid(), id);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine::Preferences::GetString("dev_id"), id);
}

TEST_F(PreferencesTest, GetUuidKeepsAStoredId) {
    engine::Preferences::SetString("dev_id", "abc");
    engine::Preferences::Save();
    engine::Preferences::Reload();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SystemUtil::GetUuid(), "abc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(SystemUtil::GetPlatform(), "Android");
}

TEST_F(PreferencesTest, LocalDataSavesAtOnce) {
    EXPECT_EQ(LocalData::Get("k"), "");
    LocalData::Save("k", "v \xE2\x9C\x93");
    engine::Preferences::Reload();
    EXPECT_EQ(LocalData::Get("k"), "v \xE2\x9C\x93");
}

TEST(NewGuid, LowerCaseRandomGuids) {
    std::string a = foundation::NewGuid(), b = foundation::NewGuid();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << a;
}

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
    EXPECT_EQ(SDKConfig::THINKING_APPID(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(SDKConfig::THINKING_URL(), "https://127.0.0.1:9443");
    engine::PackagedResources::SetResourcesPath("");
}

TEST(SDKConfig, ThinkingSettingsDefaults) {
    unsetenv("LANTERN_THINKING_APPID");
    unsetenv("LANTERN_THINKING_URL");
    testsupport::TempDir empty;
    engine::PackagedResources::SetResourcesPath(empty.Str());
    EXPECT_EQ(SDKConfig::THINKING_APPID(), "7be04f1a3c6d92e8b15a0c47f3d9e26b");
    EXPECT_EQ(SDKConfig::THINKING_URL(), "https://127.0.0.1");
    engine::PackagedResources::SetResourcesPath("");
}

namespace {

class UIToolsTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Tick();  // frame deltas are 0.1 s from here on
        host_ = &engine::Scenes::CreateObject("host").Add<engine::Transform>();
        auto& object = engine::Scenes::CreateObject("target");
        target_ = &object.Add<engine::Transform>();
        target_->SetLocalPosition(kRest);
    }
    // Bound of the offset in the k-th step (0-based): -6..7 times the time left.
    static void ExpectInBounds(const engine::Vector3& p, int step) {
        double remaining = 0.6 - 0.1 * step + 1e-6;
        EXPECT_GE(p.x - kRest.x, -6 * remaining) << "step " << step;
        EXPECT_LE(p.x - kRest.x, 7 * remaining) << "step " << step;
        EXPECT_EQ(p.y, kRest.y);
        EXPECT_EQ(p.z, kRest.z);
    }

    static constexpr engine::Vector3 kRest{1, 2, 3};
    engine::Transform* host_ = nullptr;
    engine::Transform* target_ = nullptr;
};

}  // namespace

TEST_F(UIToolsTest, ShakeFrameByFrameEndsAtRest) {
    testsupport::LogCapture log;
    auto routine = UITools::DoShake(*target_);
    EXPECT_EQ(target_->LocalPosition(), kRest) << "DoShake does not start the routine";
    engine::tasks::StartHosted(*host_, routine);
    std::vector<engine::Vector3> steps{target_->LocalPosition()};
    for (int frame = 0; frame < 12; ++frame) {
        Tick();
        steps.push_back(target_->LocalPosition());
    }
    int moved = 0;
    for (int step = 0; step < 6; ++step) {
        ExpectInBounds(steps[step], step);
        moved += steps[step] == kRest ? 0 : 1;
    }
    EXPECT_GE(moved, 5) << "a random offset is almost never exactly 0";
    for (std::size_t i = 7; i < steps.size(); ++i) EXPECT_EQ(steps[i], kRest) << "frame " << i;
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
}

TEST_F(UIToolsTest, DestroyedHostLeavesTheTargetWhereTheLastFramePutIt) {
    testsupport::LogCapture log;
    UITools::ShakeTransform(*host_, *target_);
    Tick();
    Tick();
    engine::Vector3 last = target_->LocalPosition();
    ASSERT_NE(last, kRest);
    engine::DestroyNow(&host_->Owner());
    Tick(10);
    EXPECT_EQ(target_->LocalPosition(), last);
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty()) << log.Texts().front();
}

TEST_F(UIToolsTest, DestroyedTargetEndsTheShakeQuietly) {
    testsupport::LogCapture log;
    UITools::ShakeTransform(*host_, *target_);
    Tick();
    engine::DestroyNow(&target_->Owner());
    Tick(10);
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
    EXPECT_TRUE(log.Texts(engine::LogType::Exception).empty());
}

TEST_F(UIToolsTest, ShakeCameraAndGameObjectMoveTheirObjectsTransform) {
    auto& camObject = engine::Scenes::CreateObject("camera");
    auto& camTransform = camObject.Add<engine::Transform>();
    auto& camera = camObject.Add<engine::Camera>();
    UITools::ShakeCamera(*host_, camera);
    EXPECT_NE(camTransform.LocalPosition(), engine::Vector3{});
    UITools::ShakeGameObject(*host_, *target_);
    EXPECT_NE(target_->LocalPosition(), kRest);
    Tick(10);
    EXPECT_EQ(camTransform.LocalPosition(), engine::Vector3{});
    EXPECT_EQ(target_->LocalPosition(), kRest);

    auto& bare = engine::Scenes::CreateObject("bare").Add<engine::Camera>();
    EXPECT_THROW(UITools::ShakeCamera(*host_, bare), foundation::NullReferenceError);
}
