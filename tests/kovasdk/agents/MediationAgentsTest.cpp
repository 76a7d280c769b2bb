#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "KovaTestSupport.h"
#include "common/Error.h"
#include "kovasdk/modules/mediation/AdMobAgent.h"
#include "kovasdk/modules/mediation/AppLovinMaxAgent.h"
#include "kovasdk/modules/mediation/SkipADUtil.h"
#include "platform/hotupdate/TypeRegistry.h"

using namespace KovaSDK::Modules::Mediation;
using KovaSDK::Bean::Result::ShowAdResult;
using agenttest::json;
using agenttest::kCallback;
using agenttest::SdkCalls;

namespace {

class MediationAgentsTest : public agenttest::StandInTest {};

struct AdCall {
    const char* name;
    std::function<void(BaseMediationAgent::Callback)> show;
    json expected;  // [method, args]
};

}  // namespace

// Each show operation makes one static call with the caller's placement, the agent's platform and a proxy;
// every answer of the ad reaches the callback on a stand-in thread.
TEST_F(MediationAgentsTest, ShowOperationsCallKovaADWithTheirPlatform) {
    auto admob = AdMobAgent::Instance();
    auto applovin = AppLovinMaxAgent::Instance();
    const std::vector<AdCall> cases = {
        {"AdMob rewarded", [&](auto cb) { admob->ShowRewardedAd("level_end", cb); },
         {"showRewardAd", {"level_end", "ADMOB", kCallback}}},
        {"AdMob interstitial", [&](auto cb) { admob->ShowInterstitialAd(cb); },
         {"showInterstitialAd", {"ADMOB", kCallback}}},
        {"AdMob rewarded interstitial", [&](auto cb) { admob->ShowRewardedInterstitialAd(cb); },
         {"showRewardedInterstitialAd", {"ADMOB", kCallback}}},
        {"AppLovin rewarded, placement unchanged", [&](auto cb) { applovin->ShowRewardedAd(" Shop ü 1 ", cb); },
         {"showRewardAd", {" Shop ü 1 ", "APPLOVIN", kCallback}}},
        {"AppLovin interstitial", [&](auto cb) { applovin->ShowInterstitialAd(cb); },
         {"showInterstitialAd", {"APPLOVIN", kCallback}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::jni::standin::ClearJournal();
        kovatest::Record<std::pair<ShowAdResult, std::string>> got;
        c.show([&](const ShowAdResult& r) { got.Add({r, agenttest::JavaThreadName()}); });
        ASSERT_TRUE(platform::jni::standin::AwaitIdle(std::chrono::seconds(10)));
        EXPECT_EQ(SdkCalls(), json::array({c.expected}));
        auto answers = got.Now();
        ASSERT_GE(answers.size(), 2u);
        EXPECT_EQ(answers.front().first.Status()->Code(), 7001);
        EXPECT_EQ(answers.back().first.Status()->Code(), 7004);
        EXPECT_EQ(answers.front().first.Platform(), c.expected[1][c.expected[1].size() - 2]);
        for (const auto& [r, thread] : answers) EXPECT_EQ(thread.rfind("kova-sdk-", 0), 0u) << thread;
    }
}

TEST_F(MediationAgentsTest, SharedInstancesAreOneObjectPerClassAndFoundByName) {
    EXPECT_EQ(AdMobAgent::Instance(), AdMobAgent::Instance());
    EXPECT_NE(static_cast<BaseMediationAgent*>(AdMobAgent::Instance().get()),
              static_cast<BaseMediationAgent*>(AppLovinMaxAgent::Instance().get()));
    auto& registry = platform::hotupdate::TypeRegistry::Instance();
    for (const char* name : {"KovaSDK.Modules.Mediation.AdMobAgent, Tessera",
                             "KovaSDK.Modules.Mediation.AppLovinMaxAgent, Tessera"}) {
        SCOPED_TRACE(name);
        auto type = registry.Find(name);
        ASSERT_TRUE(type);
        EXPECT_FALSE(type->HasFactory());  // the constructor is private: only Instance
        auto instance = type->GetProperty("Instance");
        ASSERT_TRUE(instance && *instance);
        EXPECT_EQ((*instance)->ToString(), std::string(name).substr(0, std::string(name).find(',')));
    }
    EXPECT_EQ(registry.Find("KovaSDK.Modules.Mediation.AdMobAgent, Tessera")->GetProperty("Instance").value(),
              std::static_pointer_cast<platform::hotupdate::Reflectable>(AdMobAgent::Instance()));
}

TEST_F(MediationAgentsTest, AppLovinRewardedInterstitialIsNotImplemented) {
    int calls = 0;
    try {
        AppLovinMaxAgent::Instance()->ShowRewardedInterstitialAd([&](const ShowAdResult&) { ++calls; });
        FAIL() << "no error";
    } catch (const foundation::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "AppLovinMaxAgent.ShowRewardedInterstitialAd is not implemented");
    }
    ASSERT_TRUE(platform::jni::standin::AwaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(SdkCalls(), json::array());
    EXPECT_EQ(calls, 0);
}

TEST_F(MediationAgentsTest, EmptyCallbackFailsBeforeAnyNativeCall) {
    EXPECT_THROW(AdMobAgent::Instance()->ShowRewardedAd("p", nullptr), foundation::ArgumentMissingError);
    EXPECT_EQ(SdkCalls(), json::array());
}

// Answers before returning, on the caller's thread, with a new id each time; no native call.
TEST_F(MediationAgentsTest, SkipADUtilAnswersSuccessAtOnce) {
    auto skip = Skip::SkipADUtil::Instance();
    const std::vector<std::pair<std::string, std::function<void(BaseMediationAgent::Callback)>>> cases = {
        {"Reward", [&](auto cb) { skip->ShowRewardedAd("any", cb); }},
        {"Interstitial", [&](auto cb) { skip->ShowInterstitialAd(cb); }},
        {"RewardInterstitial", [&](auto cb) { skip->ShowRewardedInterstitialAd(cb); }},
    };
    std::set<std::string> ids;
    for (int round = 0; round < 2; ++round)
        for (const auto& [type, show] : cases) {
            SCOPED_TRACE(type);
            std::vector<ShowAdResult> got;
            std::thread::id thread;
            show([&](const ShowAdResult& r) {
                got.push_back(r);
                thread = std::this_thread::get_id();
            });
            ASSERT_EQ(got.size(), 1u);
            const auto& r = got[0];
            EXPECT_TRUE(r.IsSucceeded());
            EXPECT_EQ(r.Status()->Code(), 1);
            EXPECT_EQ(r.Status()->Message(), "Success");
            EXPECT_EQ(r.Platform(), "Skip");
            EXPECT_EQ(r.Type(), type);
            ASSERT_TRUE(r.Uuid());
            EXPECT_EQ(r.Uuid()->size(), 36u);
            ids.insert(*r.Uuid());
            EXPECT_EQ(thread, std::this_thread::get_id());
        }
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_NO_THROW(skip->ShowInterstitialAd(nullptr));
    EXPECT_EQ(SdkCalls(), json::array());
}

// Eight threads at once: each caller gets its own answer, and every id is distinct.
TEST_F(MediationAgentsTest, SkipADUtilFromEightThreads) {
    auto skip = Skip::SkipADUtil::Instance();
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                skip->ShowRewardedAd("p", [&](const ShowAdResult& r) {
                    if (r.Type() == "Reward" && r.Platform() == "Skip" && r.Uuid()) ids[t].push_back(*r.Uuid());
                });
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& list : ids) {
        EXPECT_EQ(list.size(), std::size_t(kEach));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
}
