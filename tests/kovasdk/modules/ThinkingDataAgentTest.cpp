#include "kovasdk/modules/analytics/ThinkingDataAgent.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "support/LogCapture.h"
#include "AgentFixture.h"

namespace {

using KovaSDK::Modules::Analytics::AnalyticsAgentFactory;
using KovaSDK::Modules::Analytics::BaseAnalyticsAgent;
using modules_test::Json;
using platform::analytics::AnalyticsClient;

class ThinkingDataAgentTest : public modules_test::AgentFixture {
protected:
    std::shared_ptr<BaseAnalyticsAgent> Make(const std::vector<std::pair<std::string, bool>>& instances,
                                             bool enableLog = false) {
        Configure({{"Analytics", {ThinkingData(instances, server_.BaseUrl(), enableLog)}}});
        return AnalyticsAgentFactory::GetInstance();
    }
    void Deliver() { EXPECT_EQ(AnalyticsClient::FlushAndWait(std::chrono::seconds(5)), 0u); }
};

TEST_F(ThinkingDataAgentTest, ErrorTrackerGetsOnlyErrorsAndUserDataWhileTheOtherGetsTheRest) {
    testsupport::LogCapture log;
    auto agent = Make({{"app-main", false}, {"app-errors", true}});
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent, KovaSDK::Modules::Analytics::ThinkingDataAgent::Instance());

    common::Dictionary super{{"s", 1}};
    agent->SetSuperProperties(&super);
    agent->Login("acc-1");
    common::Dictionary user{{"u", "x"}};
    agent->UserSet(&user);
    agent->UserSetOnce(&user);
    common::Dictionary level{{"level", 3}};
    agent->Track("level_up", &level);
    common::Dictionary revenue{{"sku", "gem"}};
    agent->TrackRevenue("buy", 4.99, "USD", &revenue);
    agent->TrackError("oops", nullptr);
    Deliver();

    const auto main = AnalyticsRecords("app-main");
    const auto errors = AnalyticsRecords("app-errors");
    EXPECT_EQ(Names(main), (std::vector<std::string>{"track:#app_install", "track:#app_start",
                                                     "user_set:", "user_setOnce:", "track:level_up", "track:buy"}));
    EXPECT_EQ(Names(errors), (std::vector<std::string>{"user_set:", "user_setOnce:", "track:oops"}));
    for (const auto* records : {&main, &errors})
        for (const auto& r : *records)
            if (r["event"] != "#app_install" && r["event"] != "#app_start") {
                EXPECT_EQ(r["account_id"], "acc-1") << r;
            }
    EXPECT_EQ(main[4]["properties"]["s"], 1);
    EXPECT_EQ(main[4]["properties"]["level"], 3);
    EXPECT_EQ(main[5]["properties"]["price"], 4.99);
    EXPECT_EQ(main[5]["properties"]["currency"], "USD");
    EXPECT_EQ(errors[2]["properties"]["s"], 1);

    // The caller's dictionary keeps what the revenue added.
    EXPECT_EQ(revenue, (common::Dictionary{{"sku", "gem"}, {"price", 4.99}, {"currency", "USD"}}));

    const auto infos = log.Texts(engine::LogType::Log);
    const std::string url = server_.BaseUrl();
    for (const auto& [appId, masked] : {std::pair{"app-main", "****main"}, std::pair{"app-errors", "******rors"}}) {
        const std::string line = std::string("ThinkingData Init AppID:") + masked + ",ServerUrl:" + url +
                                 ",DistinctId:" + AnalyticsClient::GetDistinctId(appId);
        EXPECT_NE(std::find(infos.begin(), infos.end(), line), infos.end()) << line;
    }
    EXPECT_EQ(infos.front(), "found the first analytics agent: ThinkingData, init it now.");
    EXPECT_NE(std::find(infos.begin(), infos.end(), "ThinkingDataAgent Init."), infos.end());
}

TEST_F(ThinkingDataAgentTest, EmptyInstanceListInitialisesAndSendsNothing) {
    ASSERT_FALSE(AnalyticsClient::LogEnabled());
    auto agent = Make({}, /*enableLog=*/true);
    ASSERT_TRUE(agent);
    EXPECT_FALSE(agent->GetSuperProperties());
    EXPECT_FALSE(agent->GetPresetProperties());
    common::Dictionary props;
    agent->Track("level_up", &props);
    agent->TrackRevenue("buy", 1.0, "USD", nullptr);  // no regular instance: the dictionary is not needed
    Deliver();
    EXPECT_TRUE(events_->Events("analytics").empty());
    EXPECT_TRUE(AnalyticsClient::LogEnabled());
}

TEST_F(ThinkingDataAgentTest, FirstInstanceWithEmptyAppIdLeavesTheGettersEmpty) {
    auto agent = Make({{"", true}, {"app-b", false}});
    common::Dictionary super{{"tier", "gold"}};
    agent->SetSuperProperties(&super);
    EXPECT_FALSE(agent->GetSuperProperties());
    EXPECT_FALSE(agent->GetPresetProperties());
}

TEST_F(ThinkingDataAgentTest, GettersAndDistinctIdOfAConfiguredFirstInstance) {
    auto agent = Make({{"app-a", false}, {"app-b", false}});
    common::Dictionary super{{"tier", "gold"}};
    agent->SetSuperProperties(&super);
    EXPECT_EQ(agent->GetSuperProperties(), super);
    auto presets = agent->GetPresetProperties();
    ASSERT_TRUE(presets);
    EXPECT_TRUE(presets->Contains("#device_id"));
    EXPECT_EQ(agent->GetDistinctID(), AnalyticsClient::GetDistinctId(""));
    EXPECT_EQ(agent->GetDistinctID(), AnalyticsClient::GetDistinctId("app-a"));
}

TEST_F(ThinkingDataAgentTest, TrackRevenueNeedsTheCallersDictionary) {
    auto agent = Make({{"app-a", false}});
    try {
        agent->TrackRevenue("buy", "tok", 1.5, "EUR", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const foundation::ArgumentMissingError& error) {
        EXPECT_STREQ(error.what(), "properties");
    }
}

TEST_F(ThinkingDataAgentTest, TrackErrorWithoutTrackerOnlyWarns) {
    auto agent = Make({{"app-a", false}});
    testsupport::LogCapture log;
    agent->TrackError("oops", nullptr);
    Deliver();
    EXPECT_EQ(
        log.Texts(engine::LogType::Warning),
        std::vector<std::string>{
            "TrackError method was called without is_error_tracker instance was set, error event will not be sent."});
    EXPECT_EQ(Names(AnalyticsRecords("app-a")), (std::vector<std::string>{"track:#app_install", "track:#app_start"}));
}

// The chain of a failed creation: the factory's CreationError around the InitializationError around Init's error.
const common::Error& Innermost(const std::exception& error, std::exception_ptr& keep) {
    const auto* wrapping = dynamic_cast<const common::WrappingError*>(&error);
    const common::Error* last = dynamic_cast<const common::Error*>(&error);
    while (wrapping && wrapping->Inner()) {
        keep = wrapping->Inner();
        try {
            std::rethrow_exception(keep);
        } catch (const common::Error& inner) {
            last = &inner;
            wrapping = dynamic_cast<const common::WrappingError*>(&inner);
            if (dynamic_cast<const common::ArgumentMissingError*>(&inner)) break;
        }
    }
    return *last;
}

TEST_F(ThinkingDataAgentTest, InitFailures) {
    struct Case {
        const char* name;
        Json entry;
        std::string kind;
        std::string message;
    };
    const std::string url = server_.BaseUrl();
    const std::vector<Case> cases = {
        {"no instances",
         {{"name", "ThinkingData"}, {"params", {{"is_enable_log", true}}}},
         "InvalidDataError",
         "ThinkingDataAgent Init Error: no instances configured"},
        {"null instances",
         {{"name", "ThinkingData"}, {"params", {{"instances", nullptr}}}},
         "InvalidDataError",
         "ThinkingDataAgent Init Error: no instances configured"},
        {"missing app id",
         {{"name", "ThinkingData"}, {"params", {{"instances", {{{"server_url", url}}}}}}},
         "ArgumentMissingError",
         "ThinkingDataAgent Init Error: 数数app_id, 和server_url为重要配置, 否则数据上报功能不能正常工作。 "
         "请参考文档: docs/analytics.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed shared instance stays failed for the process: each case runs the constructor directly.
        Configure({{"Analytics", {c.entry}}});
        try {
            KovaSDK::Modules::Analytics::ThinkingDataAgent agent;
            ADD_FAILURE() << "no error";
        } catch (const common::Error& error) {
            EXPECT_EQ(error.Kind(), c.kind);
            EXPECT_EQ(error.what(), c.message);
            if (c.kind == "ArgumentMissingError") {
                const auto& wrapping = static_cast<const common::WrappingError&>(error);
                EXPECT_TRUE(wrapping.Inner()) << "carries the client's error";
            }
        }
    }
}

TEST_F(ThinkingDataAgentTest, FailedInitReachesTheFactoryCallerWrappedTwice) {
    Configure({{"Analytics", {{{"name", "ThinkingData"}, {"params", Json::object()}}}}});
    try {
        AnalyticsAgentFactory::GetInstance();
        ADD_FAILURE() << "no error";
    } catch (const foundation::CreationError& error) {
        std::exception_ptr keep;
        EXPECT_STREQ(Innermost(error, keep).what(), "ThinkingDataAgent Init Error: no instances configured");
    }
}

TEST_F(ThinkingDataAgentTest, ClockCalibration) {
    struct Case {
        const char* name;
        devserver::NtpResponder::Behaviour behaviour;
        bool warns;
    };
    const Case cases[] = {
        {"answer", devserver::NtpResponder::Behaviour::Answer, false},
        {"silence", devserver::NtpResponder::Behaviour::Silence, true},
        {"garbage", devserver::NtpResponder::Behaviour::Garbage, true},
    };
    ntp_.SetOffset(std::chrono::milliseconds(90'000));
    Configure({{"Analytics", {ThinkingData({{"app-a", false}}, server_.BaseUrl())}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ntp_.SetBehaviour(c.behaviour);
        const auto asked = ntp_.Requests();
        testsupport::LogCapture log;
        KovaSDK::Modules::Analytics::ThinkingDataAgent agent;  // Init goes on either way
        EXPECT_GT(ntp_.Requests(), asked);
        const auto warnings = log.Texts(engine::LogType::Warning);
        bool warned = false;
        for (const auto& w : warnings)
            warned =
                warned || w.starts_with("Something wrong happened when calibrate ThinkingData track time, error: ");
        EXPECT_EQ(warned, c.warns);
        EXPECT_TRUE(log.Has(engine::LogType::Log, "ThinkingData Init AppID:"));
        if (!c.warns) {
            EXPECT_NEAR(AnalyticsClient::TimeOffsetMillis(), 90'000, 2'000);
        }
    }
}

TEST_F(ThinkingDataAgentTest, NoThinkingDataEntry) {
    Configure({{"Analytics", Json::array()}, {"Billing", {{{"name", "GoogleBilling"}}}}});
    try {
        KovaSDK::Modules::Analytics::ThinkingDataAgent agent;
        ADD_FAILURE() << "no error";
    } catch (const foundation::InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "could not found enabled agent config by name ThinkingData");
    }
}

}  // namespace
