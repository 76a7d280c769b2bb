#include "kovasdk/modules/attribution/AdjustAgent.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"
#include "support/LogCapture.h"
#include "AgentFixture.h"

namespace {

using KovaSDK::Modules::Attribution::AdjustAgent;
using KovaSDK::Modules::Attribution::AttributionAgentFactory;
using modules_test::Json;
using platform::analytics::AdjustClient;
using platform::analytics::AnalyticsClient;

class AdjustAgentTest : public modules_test::AgentFixture {
protected:
    // The analytics agent first (its distinct id joins the two), then Adjust with these params.
    void Configure(const Json& params) {
        AgentFixture::Configure({{"Analytics", {ThinkingData({{"app-a", false}}, server_.BaseUrl())}},
                                 {"Attribution", {{{"name", "Adjust"}, {"params", params}}}}});
        ASSERT_TRUE(KovaSDK::Modules::Analytics::AnalyticsAgentFactory::GetInstance());
    }
    std::vector<Json> Delivered(std::size_t count) {
        AdjustClient::Flush();
        EXPECT_TRUE(TickUntil([&] { return Records("adjust").size() >= count; }, 10));
        return Records("adjust");
    }
};

TEST_F(AdjustAgentTest, StartFollowsTheConfiguration) {
    struct Case {
        const char* name;
        Json params;
        std::string environment;
        std::optional<std::string> logLevel;
        std::optional<std::string> facebook;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"sandbox",
         {{"app_token", "tok-12345678"}, {"is_sandbox", true}, {"facebook_app_id", "fb-1"}},
         "sandbox",
         "Verbose",
         "fb-1",
         "Adjust Init AdjustConfig:AppToken=********5678,LogLevel=Verbose,FbAppId=fb-1"},
        {"production, no facebook id",
         {{"app_token", "tok-12345678"}, {"is_sandbox", false}},
         "production",
         std::nullopt,
         std::nullopt,
         "Adjust Init AdjustConfig:AppToken=********5678,LogLevel=,FbAppId="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.params);
        events_->Clear();
        testsupport::LogCapture log;
        AdjustAgent agent;  // each case starts the client anew
        auto records = Delivered(1);
        ASSERT_EQ(records.size(), 1u);
        const auto& start = records[0];
        EXPECT_EQ(start["kind"], "start");
        EXPECT_EQ(start["environment"], c.environment);
        EXPECT_EQ(start.contains("log_level"), c.logLevel.has_value());
        if (c.logLevel) {
            EXPECT_EQ(start["log_level"], *c.logLevel);
        }
        EXPECT_EQ(start.contains("facebook_app_id"), c.facebook.has_value());
        if (c.facebook) {
            EXPECT_EQ(start["facebook_app_id"], *c.facebook);
        }
        EXPECT_EQ(start["global_callback_params"]["ta_distinct_id"], AnalyticsClient::GetDistinctId(""));
        EXPECT_NE(AnalyticsClient::GetDistinctId(""), "");
        EXPECT_EQ(log.Texts(engine::LogType::Log), (std::vector<std::string>{"AdjustAgent Init.", c.line}));
        // The token travels in the header only.
        const auto received = events_->Events("adjust");
        ASSERT_FALSE(received.empty());
        bool header = false;
        for (const auto& [k, v] : received[0].headers) header = header || (k == "App-Token" && v == "tok-12345678");
        EXPECT_TRUE(header);
        EXPECT_EQ(received[0].body.find("tok-12345678"), std::string::npos);
    }
}

TEST_F(AdjustAgentTest, EmptyFacebookAppIdFailsInit) {
    Configure({{"app_token", "tok"}, {"facebook_app_id", ""}});
    try {
        AttributionAgentFactory::GetInstance();
        ADD_FAILURE() << "no error";
    } catch (const foundation::CreationError& error) {
        EXPECT_NE(common::FullText(error).find("ArgumentError: facebookAppID for adjust must be set."),
                  std::string::npos)
            << common::FullText(error);
    }
    EXPECT_FALSE(AdjustClient::IsStarted());
}

TEST_F(AdjustAgentTest, EventsCarryTheirPropertiesAsCallbackParameters) {
    Configure({{"app_token", "tok-1"}});
    auto agent = AttributionAgentFactory::GetInstance();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent, AdjustAgent::Instance());

    testsupport::LogCapture log;
    common::Dictionary props{{"a", 1}, {"b", nullptr}};
    agent->Track("ignored", "", &props);
    agent->Track("no token", std::nullopt, nullptr);
    agent->Track("level", "ev-1", &props);
    common::Dictionary none;
    agent->TrackRevenue("buy", "ev-2", 4.99, "USD", &none);
    EXPECT_EQ(log.Texts(engine::LogType::Error),
              (std::vector<std::string>{"Adjust Track eventToken is null or empty, eventName: ignored",
                                        "Adjust Track eventToken is null or empty, eventName: no token"}));

    auto records = Delivered(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["kind"], "event");
    EXPECT_EQ(records[1]["event_token"], "ev-1");
    EXPECT_EQ(records[1]["callback_params"], (Json{{"a", "1"}, {"b", ""}}));
    EXPECT_FALSE(records[1].contains("revenue"));
    EXPECT_EQ(records[2]["event_token"], "ev-2");
    EXPECT_EQ(records[2]["revenue"], 4.99);
    EXPECT_EQ(records[2]["currency"], "USD");

    for (auto call : {+[](KovaSDK::Modules::Attribution::BaseAttributionAgent& a) { a.Track("e", "tok", nullptr); },
                      +[](KovaSDK::Modules::Attribution::BaseAttributionAgent& a) {
                          a.TrackRevenue("e", "tok", 1, "USD", nullptr);
                      }}) {
        try {
            call(*agent);
            ADD_FAILURE() << "no error";
        } catch (const foundation::ArgumentMissingError& error) {
            EXPECT_STREQ(error.what(), "properties");
        }
    }
    // Identifier and registration are no-ops for Adjust.
    agent->SetIdentifier("acc", nullptr);
    agent->TrackRegister();
    EXPECT_EQ(Delivered(3).size(), 3u);
}

}  // namespace
