/*
 * Checks how the analytics settings are put together from defaults, a JSON asset and environment
 * variables, and when the shared copy changes. Tests write the asset into a temporary folder that
 * SetUp makes the resources path. Load builds a fresh value on each call, whereas Current keeps
 * returning the same settings until Reload or Set. The environment belongs to the whole process,
 * so the variables are cleared before and after each test.
 */
#include "platform/analytics/AnalyticsSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "common/Error.h"
#include "engine/PackagedResources.h"
#include "support/TempDir.h"

namespace {

using platform::analytics::AnalyticsReceiverOverride;
using platform::analytics::AnalyticsSettings;

// A variable used by these tests has to be listed here, or a value from the shell or an earlier
// test would leak in.
const char* const kVariables[] = {"LANTERN_ADJUST_URL", "LANTERN_GRAVITY_URL", "LANTERN_NTP_SERVER",
                                  "LANTERN_NTP_TIMEOUT_MS", "LANTERN_ANALYTICS_RECEIVER"};

class AnalyticsSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* v : kVariables) ::unsetenv(v);
        engine::PackagedResources::SetResourcesPath(resources.Str());
    }
    void TearDown() override {
        for (auto* v : kVariables) ::unsetenv(v);
        // The path is reset here because the temporary folder is destroyed with the fixture, after
        // TearDown.
        engine::PackagedResources::SetResourcesPath("");
    }
    // The stream is a temporary, so the file is closed and complete when this returns; earlier
    // content is replaced.
    void WriteAsset(const std::string& json) { std::ofstream(resources / "AnalyticsSettings.json") << json; }

    testsupport::TempDir resources{"lantern-analytics-settings"};
};

TEST_F(AnalyticsSettingsTest, TheEnvironmentWinsOverTheAssetWhichWinsOverTheDefaults) {
    struct Row {
        const char* name;
        // nullopt means that no asset file exists at all.
        std::optional<std::string> asset;
        std::vector<std::pair<const char*, const char*>> env;
        AnalyticsSettings expected;
    };
    // Values are merged key by key. In the third row the timeout of 40 from the environment beats
    // 250 from the asset, ntp_server comes from the environment alone and gravity_url keeps its
    // empty default.
    const Row rows[] = {
        {"defaults", std::nullopt, {}, {"", "", "", 1000}},
        {"asset",
         R"({"adjust_url":"http://a","gravity_url":"http://g","ntp_server":"127.0.0.1:1234","ntp_timeout_ms":250})",
         {},
         {"http://a", "http://g", "127.0.0.1:1234", 250}},
        {"environment over asset",
         R"({"adjust_url":"http://a","ntp_timeout_ms":250})",
         {{"LANTERN_ADJUST_URL", "http://env-a"}, {"LANTERN_NTP_TIMEOUT_MS", "40"}, {"LANTERN_NTP_SERVER", "ntp.local"}},
         {"http://env-a", "", "ntp.local", 40}},
        {"an empty variable empties the value", R"({"gravity_url":"http://g"})", {{"LANTERN_GRAVITY_URL", ""}},
         {"", "", "", 1000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the file of the previous row; a missing file is no error for this call.
        std::filesystem::remove(resources / "AnalyticsSettings.json");
        if (row.asset) WriteAsset(*row.asset);
        for (auto* v : kVariables) ::unsetenv(v);
        for (const auto& [k, v] : row.env) ::setenv(k, v, 1);
        AnalyticsSettings got = AnalyticsSettings::Load();
        EXPECT_EQ(got.adjust_url, row.expected.adjust_url);
        EXPECT_EQ(got.gravity_url, row.expected.gravity_url);
        EXPECT_EQ(got.ntp_server, row.expected.ntp_server);
        EXPECT_EQ(got.ntp_timeout_ms, row.expected.ntp_timeout_ms);
    }
}

TEST_F(AnalyticsSettingsTest, ValuesOfTheWrongKindAreRefusedNamingTheKey) {
    WriteAsset(R"({"ntp_timeout_ms":"soon"})");
    try {
        AnalyticsSettings::Load();
        ADD_FAILURE() << "no error";
    } catch (const common::InvalidDataError& e) {
        EXPECT_NE(std::string(e.what()).find("ntp_timeout_ms"), std::string::npos) << e.what();
    }
    // The asset is valid again, so the errors below can come only from the variable.
    WriteAsset("{}");
    // The whole text must be a number, so "12ms" fails too. An empty value is refused here, while
    // for a URL it simply empties the setting.
    for (const char* bad : {"soon", "-5", "12ms", ""}) {
        SCOPED_TRACE(bad);
        ::setenv("LANTERN_NTP_TIMEOUT_MS", bad, 1);
        EXPECT_THROW(AnalyticsSettings::Load(), common::InvalidDataError);
    }
}

TEST_F(AnalyticsSettingsTest, CurrentIsLoadedOnceUntilReloadOrSet) {
    WriteAsset(R"({"adjust_url":"http://first"})");
    // Drops whatever copy an earlier test may have left behind.
    AnalyticsSettings::Reload();
    EXPECT_EQ(AnalyticsSettings::Current().adjust_url, "http://first");
    WriteAsset(R"({"adjust_url":"http://second"})");
    EXPECT_EQ(AnalyticsSettings::Current().adjust_url, "http://first");
    AnalyticsSettings::Reload();
    EXPECT_EQ(AnalyticsSettings::Current().adjust_url, "http://second");
    AnalyticsSettings set;
    set.gravity_url = "http://set";
    AnalyticsSettings::Set(set);
    EXPECT_EQ(AnalyticsSettings::Current().gravity_url, "http://set");
    EXPECT_EQ(AnalyticsSettings::Current().adjust_url, "");
}

TEST_F(AnalyticsSettingsTest, TheReceiverOverrideNeedsAValue) {
    // An unset variable and an empty one both mean that there is no override.
    EXPECT_FALSE(AnalyticsReceiverOverride());
    ::setenv("LANTERN_ANALYTICS_RECEIVER", "", 1);
    EXPECT_FALSE(AnalyticsReceiverOverride());
    ::setenv("LANTERN_ANALYTICS_RECEIVER", "http://127.0.0.1:9", 1);
    EXPECT_EQ(AnalyticsReceiverOverride(), "http://127.0.0.1:9");
}

}  // namespace
