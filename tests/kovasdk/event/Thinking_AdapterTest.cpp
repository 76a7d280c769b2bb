#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/App.h"
#include "engine/Preferences.h"
#include "kovasdk/core/event/Thinking_Adapter.h"
#include "platform/analytics/AnalyticsClient.h"
#include "support/LogCapture.h"
#include "support/Net.h"
#include "support/TempDir.h"

using KovaSDK::Core::Runtime::Event::Thinking_Adapter;
using platform::analytics::AnalyticsClient;
using platform::analytics::TrackStatus;

namespace {

class Thinking_AdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::SetPersistentDataPath(dir_.Str());
        engine::Preferences::Reload();
        url_ = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    }
    void TearDown() override { AnalyticsClient::Shutdown(std::chrono::milliseconds(200)); }
    testsupport::TempDir dir_;
    std::string url_;
};

}  // namespace

TEST_F(Thinking_AdapterTest, TrackStatusIsKeptFor1To3AndNormalOtherwise) {
    Thinking_Adapter::start_initThinkingAnalyticsSDK("p1", url_);
    struct Row {
        int status;
        TrackStatus expected;
    };
    for (const Row& row : {Row{3, TrackStatus::SaveOnly}, Row{1, TrackStatus::Pause}, Row{0, TrackStatus::Normal},
                           Row{2, TrackStatus::Stop}, Row{7, TrackStatus::Normal}, Row{-1, TrackStatus::Normal}}) {
        SCOPED_TRACE(row.status);
        Thinking_Adapter::start_thinkingSDKSetTrackStatus(row.status);
        EXPECT_EQ(AnalyticsClient::GetTrackStatus("p1"), row.expected);
        Thinking_Adapter::start_thinkingSDKSetTrackStatus("p1", 3);
        Thinking_Adapter::start_thinkingSDKSetTrackStatus("p1", row.status);
        EXPECT_EQ(AnalyticsClient::GetTrackStatus("p1"), row.expected);
    }
}

TEST_F(Thinking_AdapterTest, BeforeInitTheProjectIdIsEmpty) {
    EXPECT_EQ(Thinking_Adapter::currentID, "");
    // "" addresses the client's default instance: here one the game made itself.
    AnalyticsClient::Init("game", url_);
    Thinking_Adapter::start_thinkingSDKLogin("acc-9");
    EXPECT_EQ(AnalyticsClient::GetAccountId("game"), "acc-9");
}

TEST_F(Thinking_AdapterTest, TheLaterInitWins) {
    Thinking_Adapter::start_initThinkingAnalyticsSDK("p1", url_);
    Thinking_Adapter::start_initThinkingAnalyticsSDK("p2", url_, true);
    EXPECT_EQ(Thinking_Adapter::currentID, "p2");
    Thinking_Adapter::start_thinkingSDKTrack("level_up", R"({"level":3})");
    Thinking_Adapter::start_thinkingSDKUser_set(R"({"vip":2})");
    Thinking_Adapter::start_thinkingSDKFlush();
    auto p2 = AnalyticsClient::Journal("p2");
    ASSERT_EQ(p2.size(), 2u);
    EXPECT_EQ(p2[0]["event"], "level_up");
    EXPECT_EQ(p2[0]["properties"]["level"], 3);
    EXPECT_EQ(p2[1]["type"], "user_set");
    EXPECT_TRUE(AnalyticsClient::Journal("p1").empty());

    // The second forms address the project given.
    Thinking_Adapter::start_thinkingSDKTrack("p1", "shop", "{}");
    Thinking_Adapter::start_thinkingSDKIdentify("p1", "distinct-1");
    Thinking_Adapter::start_thinkingSDKSetSuperProperties("p1", R"({"channel":"dev"})");
    EXPECT_EQ(AnalyticsClient::Journal("p1").size(), 1u);
    EXPECT_EQ(AnalyticsClient::GetDistinctId("p1"), "distinct-1");
    EXPECT_EQ(AnalyticsClient::GetSuperProperties("p1").ToJson(), nlohmann::ordered_json({{"channel", "dev"}}));
    Thinking_Adapter::start_thinkingSDKUnsetSuperProperty("p1", "channel");
    EXPECT_TRUE(AnalyticsClient::GetSuperProperties("p1").Empty());
}

TEST_F(Thinking_AdapterTest, TextsThatAreNoObjectAreRefusedWithOneWarning) {
    Thinking_Adapter::start_initThinkingAnalyticsSDK("p1", url_);
    struct Row {
        const char* operation;
        void (*call)();
    };
    const Row rows[] = {
        {"start_thinkingSDKTrack", [] { Thinking_Adapter::start_thinkingSDKTrack("e", "[1]"); }},
        {"start_thinkingSDKTrack", [] { Thinking_Adapter::start_thinkingSDKTrack("", "{}"); }},
        {"start_thinkingSDKUser_set", [] { Thinking_Adapter::start_thinkingSDKUser_set("nope"); }},
        {"start_thinkingSDKUser_setOnce", [] { Thinking_Adapter::start_thinkingSDKUser_setOnce("1"); }},
        {"start_thinkingSDKUser_add", [] { Thinking_Adapter::start_thinkingSDKUser_add(""); }},
        {"start_thinkingSDKSetSuperProperties", [] { Thinking_Adapter::start_thinkingSDKSetSuperProperties("null"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        testsupport::LogCapture log;
        row.call();
        auto warnings = log.Texts(engine::LogType::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(row.operation), std::string::npos) << warnings[0];
    }
    EXPECT_TRUE(AnalyticsClient::Journal("p1").empty());
    EXPECT_TRUE(AnalyticsClient::GetSuperProperties("p1").Empty());
}
