#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "KovaTestSupport.h"
#include "common/Error.h"
#include "common/Value.h"
#include "kovasdk/modules/customerservice/FreshChatAgent.h"
#include "kovasdk/modules/notification/NativeAgent.h"
#include "kovasdk/modules/questionnaire/SurveyMonkeyAgent.h"
#include "platform/hotupdate/TypeRegistry.h"

using KovaSDK::Bean::Result::QuestionnaireResult;
using KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult;
using KovaSDK::Core::Runtime::Bean::Result::NotificationResult;
using KovaSDK::Modules::CustomerService::FreshChatAgent;
using KovaSDK::Modules::Notification::NativeAgent;
using KovaSDK::Modules::Questionnaire::SurveyMonkeyAgent;
using agenttest::json;
using agenttest::kCallback;
using agenttest::SdkCalls;
namespace standin = platform::jni::standin;

namespace {

class ServiceAgentsTest : public agenttest::StandInTest {};

// Methods of the journal in order, getInstance included.
json Methods() {
    json out = json::array();
    for (const auto& e : standin::Journal()) out.push_back(e["method"]);
    return out;
}

}  // namespace

TEST_F(ServiceAgentsTest, SurveyMonkeyFetchesTheSdkBeforeEverySurvey) {
    SurveyMonkeyAgent agent;
    EXPECT_EQ(standin::Journal(), json::array());  // nothing fetched until a survey starts
    kovatest::Record<QuestionnaireResult> got;
    agent.StartSurvey("S-1", [&](const QuestionnaireResult& r) { got.Add(r); });
    agent.StartSurvey("S-2", [&](const QuestionnaireResult& r) { got.Add(r); });
    EXPECT_EQ(Methods(), json::array({"getInstance", "questionnaire", "getInstance", "questionnaire"}));
    EXPECT_EQ(SdkCalls(), json::array({{"questionnaire", {"S-1", kCallback}}, {"questionnaire", {"S-2", kCallback}}}));
    auto results = got.WaitFor(2);
    ASSERT_EQ(results.size(), 2u);
    std::vector<std::string> codes;
    for (const auto& r : results) codes.push_back(r.SurveyCode().value_or("?"));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"S-1", "S-2"}));
}

// Surveys started from several threads share the stored handle; each is answered once.
TEST_F(ServiceAgentsTest, SurveyMonkeyFromSeveralThreads) {
    kovatest::Record<std::string> got;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            SurveyMonkeyAgent agent;
            for (int i = 0; i < 5; ++i)
                agent.StartSurvey("S" + std::to_string(t) + "-" + std::to_string(i),
                                  [&](const QuestionnaireResult& r) { got.Add(r.SurveyCode().value_or("")); });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(got.WaitFor(20).size(), 20u);
    EXPECT_EQ(standin::Calls("getInstance").size(), 20u);
}

TEST_F(ServiceAgentsTest, NativeAgentPushTokenAndUnimplementedTopics) {
    NativeAgent agent;
    standin::ClearJournal();
    kovatest::Record<GetPushTokenResult> got;
    agent.GetPushToken([&](const GetPushTokenResult& r) { got.Add(r); });
    EXPECT_EQ(SdkCalls(), json::array({{"getPushToken", {kCallback}}}));
    auto results = got.WaitFor(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].IsSucceeded());

    standin::ClearJournal();
    int calls = 0;
    try {
        agent.SubscribeTopic({"news", "events"}, [&](const NotificationResult&) { ++calls; });
        FAIL() << "no error";
    } catch (const foundation::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "NativeAgent.SubscribeTopic is not implemented");
    }
    EXPECT_EQ(standin::Journal(), json::array());
    EXPECT_EQ(calls, 0);
}

TEST_F(ServiceAgentsTest, FreshChatSendsUserInfoAsOneArrayInInsertionOrder) {
    FreshChatAgent agent;
    struct Case {
        const char* name;
        common::Dictionary info;
        json expected;
    };
    const std::vector<Case> cases = {
        {"three in the order added", {{"c", "3"}, {"a", "1"}, {"b", "2"}}, {"c", "3", "a", "1", "b", "2"}},
        {"values by text form", {{"cf_user_id", 200000001}, {"vip", true}, {"none", nullptr}, {"x", 1.5}},
         {"cf_user_id", "200000001", "vip", "True", "none", "", "x", "1.5"}},
        {"empty", {}, json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearJournal();
        agent.SetCustomerServiceUserInfo(c.info);
        EXPECT_EQ(SdkCalls(), json::array({{"setCustomerServiceUserInfo", json::array({c.expected})}}));
    }
    standin::ClearJournal();
    agent.Chat();
    agent.FAQ();
    EXPECT_EQ(SdkCalls(), json::array({{"showCustomerServiceChat", json::array()},
                                       {"showCustomerServiceFAQs", json::array()}}));
}

TEST_F(ServiceAgentsTest, RegisteredWithNoArgumentFactories) {
    auto& registry = platform::hotupdate::TypeRegistry::Instance();
    for (const char* full : {"KovaSDK.Modules.Questionnaire.SurveyMonkeyAgent", "KovaSDK.Modules.Notification.NativeAgent",
                             "KovaSDK.Modules.CustomerService.FreshChatAgent"}) {
        SCOPED_TRACE(full);
        auto type = registry.Find(std::string(full) + ", Tessera");
        ASSERT_TRUE(type);
        auto a = type->CreateInstance();
        ASSERT_TRUE(a);
        EXPECT_NE(a, type->CreateInstance());
        EXPECT_EQ(a->ToString(), full);
    }
    // FreshChat's Instance is one object of its own, never the factory's.
    auto fresh = registry.Find("KovaSDK.Modules.CustomerService.FreshChatAgent, Tessera");
    auto instance = fresh->GetProperty("Instance");
    ASSERT_TRUE(instance && *instance);
    EXPECT_EQ(*instance, std::static_pointer_cast<platform::hotupdate::Reflectable>(FreshChatAgent::Instance()));
    EXPECT_NE(*instance, fresh->CreateInstance());
}
