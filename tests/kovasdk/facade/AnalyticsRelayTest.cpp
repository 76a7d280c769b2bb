// The facade's analytics and attribution relays, seen at the dev server's receivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "FacadeFixture.h"

namespace {

using namespace facadetest;
using engine::LogType;

// The record's properties without the analytics client's presets.
std::vector<std::string> OwnKeys(const json& record) {
    static const std::vector<std::string> presets = {"#device_id", "#os", "#os_version", "#device_model",
                                                     "#system_language", "#app_version"};
    std::vector<std::string> keys;
    for (const auto& [key, value] : record["properties"].items())
        if (std::find(presets.begin(), presets.end(), key) == presets.end()) keys.push_back(key);
    return keys;
}

bool HasLine(const testsupport::LogCapture& log, LogType type, const std::string& text) {
    for (const auto& line : log.Lines())
        if (line.type == type && line.text == text) return true;
    return false;
}

// Sets TZ for the test's life and re-reads it.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(FacadeTest, TrackWithoutPropertiesSendsExactlyTheSevenFixedOnes) {
    InitOk();
    Sdk().SetRoleName("Hero");
    Sdk().SetPlatformId("42");
    Sdk().TDAnalyticsTrack("e");
    auto records = Tracked("e");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(OwnKeys(records[0]), (std::vector<std::string>{"#event_time", "UserName", "PlatformID", "RoleLevel",
                                                             "CampaignPoint", "bindsdk", "#zone_offset"}));
    const json& p = records[0]["properties"];
    EXPECT_EQ(p["UserName"], "Hero");
    EXPECT_EQ(p["PlatformID"], "42");
    EXPECT_EQ(p["RoleLevel"], "1");
    EXPECT_EQ(p["CampaignPoint"], "1");
    EXPECT_EQ(p["bindsdk"], "0");
    EXPECT_EQ(p["#zone_offset"], 0);
    auto lines = LinesWith("[Kova][TDAnalyticsTrack] eventName = e, PlatformID = 42, properties = ");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(FacadeTest, TrackReplacesTheCallersFixedKeysAndKeepsItsOwn) {
    InitOk();
    Sdk().SetRoleName("Hero");
    foundation::Dictionary props{{"UserName", "someone else"}, {"Level", 12}};
    Sdk().TDAnalyticsTrack("level_up", &props);
    // The caller's dictionary stays changed.
    EXPECT_EQ(props.Find("UserName")->ToString(), "Hero");
    EXPECT_EQ(props.Size(), 8u);
    auto records = Tracked("level_up");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["properties"]["UserName"], "Hero");
    EXPECT_EQ(records[0]["properties"]["Level"], 12);
}

TEST_F(FacadeTest, ClientGuildStepCarriesTheStepAndPlatformAndLogsTheRole) {
    InitOk();
    Sdk().SetPlatformId("42");
    Sdk().TDTrack_ClientGuildStep(3, "r", 5);
    auto records = Tracked("ClientGuildStep");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(OwnKeys(records[0]), (std::vector<std::string>{"StepID", "PlatformID", "#event_time", "UserName",
                                                             "RoleLevel", "CampaignPoint", "bindsdk", "#zone_offset"}));
    EXPECT_EQ(records[0]["properties"]["StepID"], 3);
    EXPECT_EQ(records[0]["properties"]["PlatformID"], "42");
    EXPECT_EQ(records[0].dump().find("\"r\""), std::string::npos);
    EXPECT_TRUE(HasLine(log, LogType::Log, "[Kova][TDTrack_ClientGuildStep] roleId = r, stepId = 3, _platformId = 42"));
}

TEST_F(FacadeTest, RegisterTimeIsUtcMinusTheZoneOffsetOf1970) {
    struct Case {
        const char* zone;
        std::int64_t millis;
        const char* text;
    };
    const Case cases[] = {{"UTC", 0, "1970-01-01 00:00:00"},
                          {"Asia/Shanghai", 0, "1969-12-31 16:00:00"},
                          {"UTC", 1700000000123, "2023-11-14 22:13:20"},
                          {"America/New_York", 1700000000000, "2023-11-15 03:13:20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.millis));
        ScopedZone zone(c.zone);
        EXPECT_EQ(KovaSdkManager::ConvertUtcToDateTime(c.millis).Format("yyyy-MM-dd HH:mm:ss"), c.text);
        Sdk().SetRoleCreateTime(c.millis);
        foundation::Dictionary base;
        Sdk().TDAnalyticsInitProperties(base);
        EXPECT_EQ(base.Find("RegisterTime")->ToString(), c.text);
    }
}

TEST_F(FacadeTest, InitPropertiesLogInWithTheRoleBeforeSettingTheSixProperties) {
    InitOk();
    Sdk().SetRoleId("role-9");
    Sdk().SetUserId("user-3");
    foundation::Dictionary base{{"GameID", "old"}, {"Mine", true}};
    log.Clear();
    Sdk().TDAnalyticsInitProperties(base);
    EXPECT_EQ(base.Keys(), (std::vector<std::string>{"GameID", "Mine", "RoleID", "UserId", "RegisterTime", "#os",
                                                     "ChannelID"}));
    EXPECT_EQ(base.Find("GameID")->ToString(), "qvx");
    EXPECT_EQ(base.Find("#os")->ToString(), "Android");
    EXPECT_EQ(base.Find("ChannelID")->ToString(), "GooglePlay");
    EXPECT_TRUE(HasLine(log, LogType::Log, "[Kova][TDAnalyticsInitProperties] baseProperties = " + base.ToString()));
    // The next event carries the account and the caller's super properties.
    Sdk().TDAnalyticsTrack("after");
    auto records = Tracked("after");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["account_id"], "role-9");
    EXPECT_EQ(records[0]["properties"]["Mine"], true);
    EXPECT_EQ(records[0]["properties"]["RoleID"], "role-9");
    EXPECT_EQ(records[0]["properties"]["UserId"], "user-3");
}

TEST_F(FacadeTest, AttributionRelaysShareTheDefaultDictionaryAndOnlyLogTheirErrors) {
    InitOk();
    log.Clear();
    Sdk().AdjustTrack("open", "tok1");
    Sdk().AdjustTrack("open", "tok1");
    platform::analytics::AdjustClient::Flush();
    auto adjustRecords = [&] {
        std::size_t n = 0;
        for (const auto& event : events->Events("adjust")) {
            json body = json::parse(event.body);
            for (const auto& record : body["records"]) n += record.value("kind", "") == "start" ? 0 : 1;
        }
        return n;
    };
    EXPECT_TRUE(TickUntil([&] { return adjustRecords() >= 2; }, 10));
    EXPECT_EQ(adjustRecords(), 2u);
    EXPECT_EQ(LinesWith("AdjustTrack: evenName:open  eventToken:tok1").size(), 2u);
    EXPECT_TRUE(LinesWith(" failed: ").empty()) << LinesWith(" failed: ")[0];

    Sdk().TrackRevenue("buy", "tok2", 1.5, "EUR", nullptr);
    EXPECT_TRUE(HasLine(log, LogType::Log, "TrackRevenue eventName:buy  eventToken:tok2  price:1.5  currency:EUR\nproperties:"));
    auto errors = log.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TrackRevenue buy failed: properties");
}

TEST_F(FacadeTest, RelaysWithoutAgentsLogAndNeverThrow) {
    WithoutModules({"Analytics", "Attribution"});
    ASSERT_EQ(Init().successes.size(), 1u);
    log.Clear();
    foundation::Dictionary props;
    Sdk().TDAnalyticsTrack("e", &props);
    EXPECT_EQ(props.Size(), 7u);
    Sdk().AdjustTrack("open", "tok");
    Sdk().TrackRevenue("buy", "tok", 1, "EUR", &props);
    EXPECT_TRUE(HasLine(log, LogType::Log, "AdjustTrack open failed: TesseraWrapper.Attribution is not set"));
    EXPECT_TRUE(HasLine(log, LogType::Error, "TrackRevenue buy failed: TesseraWrapper.Attribution is not set"));
    EXPECT_EQ(KovaWarnings(), std::vector<std::string>{"[KovaSDK] TDAnalyticsTrack: TesseraWrapper.Analytics is not set"});
}

}  // namespace
