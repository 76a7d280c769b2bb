/*
 * Runs the Adjust client against a local receiver and checks the records that arrive there, their
 * request headers and what stays queued. The client is used through static calls, so SetUp points
 * the shared settings at the receiver before a test starts it, and TearDown shuts it down again.
 * Tests queue records with Start and TrackEvent, then call Flushed, which flushes and polls for an
 * exact number of records. Where nothing may go out, they wait a fixed time and look at Kept
 * instead.
 */
#include "platform/analytics/AdjustClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AnalyticsTestKit.h"
#include <thread>
#include "common/Files.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using analyticstest::Json;
using analyticstest::WaitFor;
using platform::analytics::AdjustClient;
using platform::analytics::AdjustConfig;
using platform::analytics::AdjustEnvironment;
using platform::analytics::AdjustEvent;
using platform::analytics::AdjustLogLevel;
using platform::analytics::AnalyticsSettings;

class AdjustClientTest : public analyticstest::ReceiverTest {
protected:
    void SetUp() override {
        ReceiverTest::SetUp();
        AnalyticsSettings settings;
        // With this trailing slash the request path must still come out as /attribution/adjust, so
        // joining the two may not double the slash.
        settings.adjust_url = server.BaseUrl() + "/";
        AnalyticsSettings::Set(settings);
    }
    void TearDown() override { AdjustClient::Shutdown(0ms); }

    std::vector<Json> Received() { return analyticstest::Records(*receiver, "adjust", "records"); }
    // The count is the total since the test began, not since the last flush. More records than
    // expected do not satisfy the poll either.
    bool Flushed(std::size_t count) {
        AdjustClient::Flush();
        return WaitFor([&] { return Received().size() == count; }, 5);
    }
};

TEST_F(AdjustClientTest, StartSendsTheConfigurationWithTheTokenInItsHeaderOnly) {
    struct Row {
        const char* name;
        AdjustEnvironment environment;
        // nullopt means the setter is not called, and the key must then be absent from the record.
        // An empty Facebook id is a set value and is sent as "".
        std::optional<AdjustLogLevel> level;
        std::optional<std::string> facebook;
        Json expected;  // members of the start record past the common ones
    };
    const Row rows[] = {
        {"sandbox", AdjustEnvironment::Sandbox, AdjustLogLevel::Verbose, "fb-1",
         {{"environment", "sandbox"}, {"log_level", "Verbose"}, {"facebook_app_id", "fb-1"}}},
        {"production", AdjustEnvironment::Production, std::nullopt, std::nullopt, {{"environment", "production"}}},
        {"empty facebook id", AdjustEnvironment::Production, std::nullopt, "",
         {{"environment", "production"}, {"facebook_app_id", ""}}},
    };
    // The receiver is not cleared between rows, so the total grows: the first row waits for 1
    // record, the third for 3, and back() is the start record of the current row.
    std::size_t count = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AdjustConfig config("app-token-9876", row.environment);
        if (row.level) config.SetLogLevel(*row.level);
        if (row.facebook) config.SetFacebookAppId(*row.facebook);
        AdjustClient::AddGlobalCallbackParameter("ta_distinct_id", "d-1");
        AdjustClient::Start(config);
        ASSERT_TRUE(Flushed(++count));
        Json start = Received().back();
        EXPECT_EQ(start["kind"], "start");
        for (auto it = row.expected.begin(); it != row.expected.end(); ++it) EXPECT_EQ(start[it.key()], it.value());
        // The loop above looks only at expected keys; these two checks catch an optional key that
        // is there although the row never set it.
        EXPECT_EQ(start.contains("log_level"), row.expected.contains("log_level"));
        EXPECT_EQ(start.contains("facebook_app_id"), row.expected.contains("facebook_app_id"));
        EXPECT_EQ(start["global_callback_params"], (Json{{"ta_distinct_id", "d-1"}}));
        auto event = receiver->Events("adjust").back();
        EXPECT_EQ(event.path, "/attribution/adjust");
        EXPECT_EQ(analyticstest::Header(event, "App-Token"), "app-token-9876");
        EXPECT_EQ(event.body.find("app-token"), std::string::npos);
    }
    // The token must stay out of the queue file on disk too, not just out of the request body.
    EXPECT_EQ(common::ReadWholeFile(QueueFile("adjust")).find("app-token"), std::string::npos);
}

TEST_F(AdjustClientTest, EventsCarryTheirParametersRevenueAndTheGlobalParameters) {
    AdjustClient::AddGlobalCallbackParameter("ta_distinct_id", "d-1");
    AdjustClient::AddGlobalCallbackParameter("extra", "x");
    AdjustClient::RemoveGlobalCallbackParameter("extra");
    AdjustClient::Start(AdjustConfig("tok", AdjustEnvironment::Production));
    AdjustEvent event("evt1");
    event.AddCallbackParameter("b", "2");
    event.AddCallbackParameter("a", "1");
    // Adding "b" again replaces its value but keeps its first position, hence {"b":"","a":"1"}
    // below.
    event.AddCallbackParameter("b", "");
    AdjustClient::TrackEvent(event);
    AdjustEvent paid("evt2");
    paid.SetRevenue(4.99, "USD");
    AdjustClient::TrackEvent(paid);
    // Three records: the start at index 0, then the two events in call order.
    ASSERT_TRUE(Flushed(3));

    auto records = Received();
    EXPECT_EQ(records[1]["kind"], "event");
    EXPECT_EQ(records[1]["event_token"], "evt1");
    EXPECT_EQ(records[1]["callback_params"].dump(), R"({"b":"","a":"1"})");
    EXPECT_EQ(records[1]["global_callback_params"], (Json{{"ta_distinct_id", "d-1"}}));
    EXPECT_FALSE(records[1].contains("revenue"));
    EXPECT_EQ(records[2]["revenue"], 4.99);
    EXPECT_EQ(records[2]["currency"], "USD");
    // The journal still lists the records after they were delivered.
    EXPECT_EQ(AdjustClient::Journal().size(), 3u);
}

TEST_F(AdjustClientTest, EmptyTokensAreReportedAndNothingGoesOut) {
    testsupport::LogCapture log;
    AdjustClient::Start(AdjustConfig("", AdjustEnvironment::Sandbox));
    AdjustClient::TrackEvent(AdjustEvent(""));
    AdjustClient::TrackEvent(AdjustEvent("kept"));
    // Only the event without a token is dropped. The start record stays queued despite the missing
    // app token, so two records are kept.
    EXPECT_EQ(log.Texts(engine::LogType::Error),
              (std::vector<std::string>{"[Adjust] the app token is missing: records are kept, not sent",
                                        "[Adjust] the event token is missing: event dropped"}));
    AdjustClient::Flush();
    // An absence cannot be polled for, so a fixed wait gives a wrongly sent record time to show
    // up.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver->Events().empty());
    EXPECT_EQ(AdjustClient::Kept(), 2u);  // the start and "kept"
}

TEST_F(AdjustClientTest, EventsBeforeStartWaitForIt) {
    AdjustClient::TrackEvent(AdjustEvent("early"));
    AdjustClient::Flush();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver->Events("adjust").empty());
    EXPECT_EQ(AdjustClient::Kept(), 1u);
    AdjustClient::Start(AdjustConfig("tok", AdjustEnvironment::Sandbox));
    ASSERT_TRUE(Flushed(2));
    // The queue keeps call order across the start: the early event goes out before the start
    // record.
    EXPECT_EQ(Received()[0]["event_token"], "early");
    EXPECT_EQ(Received()[1]["kind"], "start");
}

TEST_F(AdjustClientTest, WithoutAnAddressRecordsAreKeptWithOneWarning) {
    // Default settings replace those from SetUp, which leaves adjust_url empty.
    AnalyticsSettings::Set({});
    testsupport::LogCapture log;
    AdjustClient::Start(AdjustConfig("tok", AdjustEnvironment::Sandbox));
    AdjustClient::TrackEvent(AdjustEvent("e"));
    ASSERT_TRUE(WaitFor([&] { return log.Has(engine::LogType::Warning, "[Adjust] no receiver address"); }, 3));
    EXPECT_EQ(AdjustClient::Kept(), 2u);
    // Two records are waiting, yet the warning is logged once, not per record.
    EXPECT_EQ(log.Texts(engine::LogType::Warning).size(), 1u);
}

}  // namespace
