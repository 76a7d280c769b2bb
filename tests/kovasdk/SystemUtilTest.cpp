#include <gtest/gtest.h>

#include "common/Regex.h"
#include <string>

#include "engine/App.h"
#include "engine/Preferences.h"
#include "foundation/Guid.h"
#include "kovasdk/core/SystemUtil.h"
#include "support/TempDir.h"

using namespace KovaSDK::Core::Runtime::Utils;

namespace {

class SystemUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::SetPersistentDataPath(dir_.Str());
        engine::Preferences::Reload();
    }
    void TearDown() override { engine::Preferences::Reload(); }
    testsupport::TempDir dir_;
};

}  // namespace

TEST_F(SystemUtilTest, GetUuidMakesOneIdThatSurvivesAReload) {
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

TEST_F(SystemUtilTest, GetUuidKeepsAStoredId) {
    engine::Preferences::SetString("dev_id", "abc");
    engine::Preferences::Save();
    engine::Preferences::Reload();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SystemUtil::GetUuid(), "abc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(SystemUtil::GetPlatform(), "Android");
}

TEST_F(SystemUtilTest, LocalDataSavesAtOnce) {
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
