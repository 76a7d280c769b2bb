#include "kovasdk/modules/attribution/GravityEngineAgent.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "engine/Scenes.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"
#include "support/LogCapture.h"
#include "AgentFixture.h"

namespace {

using KovaSDK::Modules::Attribution::AttributionAgentFactory;
using KovaSDK::Modules::Attribution::BaseAttributionAgent;
using KovaSDK::Modules::Attribution::GravityEngineAgent;
using modules_test::Json;
using platform::analytics::AnalyticsClient;
using platform::analytics::GravityClient;

constexpr const char* kNotReady = "GravityEngine doesn't setup properly, please double check the code.";

class GravityEngineAgentTest : public modules_test::AgentFixture {
protected:
    std::shared_ptr<BaseAttributionAgent> Make(const Json& params = {{"access_token", "gtok-1"}},
                                               bool withAnalytics = true) {
        Json config = {{"Attribution", {{{"name", "GravityEngine"}, {"params", params}}}}};
        if (withAnalytics) config["Analytics"] = {ThinkingData({{"app-a", false}}, server_.BaseUrl())};
        Configure(config);
        if (withAnalytics) {
            EXPECT_TRUE(KovaSDK::Modules::Analytics::AnalyticsAgentFactory::GetInstance());
        }
        return AttributionAgentFactory::GetInstance();
    }
    std::vector<Json> Delivered(std::size_t count) {
        GravityClient::Flush();
        EXPECT_TRUE(TickUntil([&] { return Records("gravity").size() >= count; }, 10));
        return Records("gravity");
    }
    // SetIdentifier, then wait for its user initialisation to reach the receiver and be answered (readiness or one
    // more failure line).
    void Identify(BaseAttributionAgent& agent, const common::Dictionary& props, testsupport::LogCapture& log) {
        const auto failures = [&] {
            std::size_t n = 0;
            for (const auto& line : log.Texts(engine::LogType::Log))
                n += line.starts_with("initialize failed  with message ") ? 1 : 0;
            return n;
        };
        const auto failedBefore = failures();
        const auto askedBefore = events_->Events("gravity-user").size();
        agent.SetIdentifier("acc-1", &props);
        EXPECT_TRUE(TickUntil(
            [&] {
                return events_->Events("gravity-user").size() > askedBefore &&
                       (GravityEngineAgent::IsReady.load() || failures() > failedBefore);
            },
            10));
    }
    static std::vector<std::string> Types(const std::vector<Json>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r["type"]);
        return out;
    }
};

TEST_F(GravityEngineAgentTest, StartsOnAHostObjectWithTheAnalyticsDistinctId) {
    testsupport::LogCapture log;
    auto agent = Make({{"access_token", "gtok-1"}, {"is_debug", true}});
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent, GravityEngineAgent::Instance());
    auto* host = engine::Scenes::FindObject("GravityEngine");
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->Get<platform::analytics::GravityHost>());
    EXPECT_TRUE(GravityClient::IsStarted());
    EXPECT_FALSE(GravityEngineAgent::IsReady.load());
    EXPECT_EQ(log.Texts(engine::LogType::Warning),
              std::vector<std::string>{
                  "GravityEngine is running in Debug Mode, please change it to normal before go production!!!"});
    EXPECT_TRUE(log.Has(engine::LogType::Log, "GravityEngineAgent 初始化完成"));

    agent->TrackRegister();  // debug mode: sent at once
    ASSERT_TRUE(TickUntil([&] { return !Records("gravity").empty(); }, 10));
    const auto body = Bodies("gravity").at(0);
    EXPECT_EQ(body["client_id"], AnalyticsClient::GetDistinctId(""));
    EXPECT_EQ(Records("gravity").at(0)["channel"], "base_channel");
}

TEST_F(GravityEngineAgentTest, StartWithoutAnalyticsDistinctIdFails) {
    try {
        Make({{"access_token", "gtok-1"}}, /*withAnalytics=*/false);
        ADD_FAILURE() << "no error";
    } catch (const foundation::CreationError& error) {
        const std::string text = common::FullText(error);
        EXPECT_NE(text.find("ArgumentMissingError: ThinkingData GetDistinctId failed. This might indicate ThinkingData "
                            "initialization failure. Please ensure ThinkingData is properly initialized before "
                            "starting GravityEngine. ---> ArgumentMissingError: "),
                  std::string::npos)
            << text;
    }
}

TEST_F(GravityEngineAgentTest, RevenueNeedsOrderIdAndReadinessThenPaysRoundedAmounts) {
    auto agent = Make();
    testsupport::LogCapture log;
    common::Dictionary noOrder{{"pay_reason", "r"}};
    try {
        agent->TrackRevenue("buy", "t", 1.0, "USD", &noOrder);
        ADD_FAILURE() << "no error";
    } catch (const foundation::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "order_id is missing, order_id is used to deduplicate revenue event");
    }
    try {
        agent->TrackRevenue("buy", "t", 1.0, "USD", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const foundation::ArgumentMissingError& error) {
        EXPECT_STREQ(error.what(), "properties");
    }
    common::Dictionary order{{"order_id", "o-1"}};
    agent->TrackRevenue("buy", "t", 1.0, "USD", &order);
    agent->Track("ev", std::nullopt, nullptr);
    EXPECT_EQ(log.Texts(engine::LogType::Warning), (std::vector<std::string>{kNotReady, kNotReady}));

    Identify(*agent, common::Dictionary{}, log);
    ASSERT_TRUE(GravityEngineAgent::IsReady.load());
    for (double price : {0.125, 0.375, 1.005}) {
        common::Dictionary props{{"order_id", 7}, {"pay_method", "card"}};
        agent->TrackRevenue("buy", "t", price, "USD", &props);
    }
    for (double price : {3e7, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(price);
        common::Dictionary props{{"order_id", "o"}};
        try {
            agent->TrackRevenue("buy", "t", price, "USD", &props);
            ADD_FAILURE() << "no error";
        } catch (const foundation::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(common::Value::ToString(price)), std::string::npos)
                << error.what();
        }
    }
    auto records = Delivered(4);
    std::vector<Json> pays;
    for (const auto& r : records)
        if (r["type"] == "pay") pays.push_back(r);
    ASSERT_EQ(pays.size(), 3u) << "nothing paid before readiness";
    EXPECT_EQ(pays[0]["amount"], 12);
    EXPECT_EQ(pays[1]["amount"], 38);
    EXPECT_EQ(pays[2]["amount"], 100);
    EXPECT_EQ(pays[0]["pay_type"], "USD");
    EXPECT_EQ(pays[0]["order_id"], "7");
    EXPECT_EQ(pays[0]["pay_reason"], "");
    EXPECT_EQ(pays[0]["pay_method"], "card");
}

TEST_F(GravityEngineAgentTest, SetIdentifierReadsNicknameAndVersion) {
    auto agent = Make();
    testsupport::LogCapture log;
    common::Dictionary textVersion{{"app_version", "3"}};
    EXPECT_THROW(agent->SetIdentifier("acc-1", &textVersion), foundation::InvalidCastError);
    EXPECT_THROW(agent->SetIdentifier("acc-1", nullptr), foundation::ArgumentMissingError);

    Identify(*agent, common::Dictionary{{"user_name", "Ann"}, {"app_version", 3}}, log);
    Identify(*agent, common::Dictionary{}, log);
    const auto users = Bodies("gravity-user");
    ASSERT_EQ(users.size(), 2u) << "the refused calls sent nothing";
    EXPECT_EQ(users[0]["client_id"], "acc-1");
    EXPECT_EQ(users[0]["open_id"], "acc-1");
    EXPECT_EQ(users[0]["nickname"], "Ann");
    EXPECT_EQ(users[0]["version"], 3);
    EXPECT_EQ(users[0]["enable_sync_attribution"], false);
    EXPECT_EQ(users[1]["nickname"], "");
    EXPECT_EQ(users[1]["version"], 0);

    auto records = Delivered(2);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0]["type"], "bind");
    EXPECT_EQ(records[0]["account_id"], "acc-1");
    EXPECT_EQ(records[0]["distinct_id"], AnalyticsClient::GetDistinctId(""));
}

TEST_F(GravityEngineAgentTest, FailedInitialisationKeepsTrackingOffUntilOneSucceeds) {
    auto agent = Make();
    testsupport::LogCapture log;
    events_->SetAnswer("gravity-user", 500, "down");
    const auto firstBind = std::chrono::steady_clock::now();  // the client sends it by itself 2 s later
    Identify(*agent, common::Dictionary{}, log);
    EXPECT_TRUE(log.Has(engine::LogType::Log, "initialize failed  with message "));
    EXPECT_FALSE(GravityEngineAgent::IsReady.load());
    common::Dictionary props{{"k", "v"}};
    agent->Track("before", std::nullopt, &props);
    EXPECT_EQ(log.Texts(engine::LogType::Warning), std::vector<std::string>{kNotReady});

    events_->SetAnswer("gravity-user", 200, R"({"ok": true})");
    Identify(*agent, common::Dictionary{}, log);
    ASSERT_TRUE(GravityEngineAgent::IsReady.load());
    // onSuccess flushed the client: the bind kept since the failed attempt goes out before the client's own
    // batching delay would send it (checked where the machine is quick enough to tell the two apart).
    const std::chrono::duration<double> sinceBind = std::chrono::steady_clock::now() - firstBind;
    if (sinceBind.count() < 0.5) {
        EXPECT_TRUE(TickUntil([&] { return !Records("gravity").empty(); }, 1.8 - sinceBind.count()));
    }
    agent->Track("after", "ignored", &props);
    auto records = Delivered(3);
    ASSERT_EQ(Types(records), (std::vector<std::string>{"bind", "bind", "track"}));
    EXPECT_EQ(records[2]["event"], "after");
    EXPECT_EQ(records[2]["properties"], (Json{{"k", "v"}}));
}

}  // namespace
