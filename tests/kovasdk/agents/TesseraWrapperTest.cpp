#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "KovaTestSupport.h"
#include "RecordingAnalytics.h"
#include "ReceiverFixture.h"
#include "common/Error.h"
#include "engine/Log.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "kovasdk/modules/analytics/ThinkingDataAgent.h"
#include "kovasdk/modules/attribution/AdjustAgent.h"
#include "kovasdk/modules/billing/GoogleBillingAgent.h"
#include "kovasdk/modules/customerservice/FreshChatAgent.h"
#include "kovasdk/modules/notification/NativeAgent.h"
#include "kovasdk/modules/questionnaire/SurveyMonkeyAgent.h"
#include "kovasdk/modules/mediation/AdMobAgent.h"
#include "kovasdk/tessera/TesseraWrapper.h"
#include "platform/jni/Errors.h"
#include "support/LogCapture.h"

using KovaSDK::Models::AppModel;
using KovaSDK::Tessera::TesseraWrapper;
using agenttest::json;
using agenttest::kCallback;
namespace standin = platform::jni::standin;

namespace {

// Billing agents whose constructors throw what the test names.
struct SubCreationError : foundation::CreationError {
    using CreationError::CreationError;
};

template <int N>
struct ThrowingBilling : KovaSDK::Modules::Billing::BaseBillingAgent {
    ThrowingBilling() {
        auto inner = std::make_exception_ptr(foundation::InvalidDataError("innermost"));
        if constexpr (N == 0) throw foundation::InvalidDataError("plain");
        if constexpr (N == 1) throw foundation::CreationError("outer", inner);
        if constexpr (N == 2) throw SubCreationError("derived creation", inner);
        if constexpr (N == 3) throw foundation::ArgumentError("argument", inner);
        if constexpr (N == 4) throw foundation::CreationError("empty creation", nullptr);
    }
    void Billing(const KovaSDK::Models::BillingModel&, Callback) override {}
    void Recover() override {}
};

// An analytics agent whose shared instance cannot be made.
struct ThrowingAnalytics : agenttest::RecordingAnalytics {
    ThrowingAnalytics() { throw foundation::InvalidDataError("analytics down"); }
};

using KovaSDK::Modules::NewAgentType;
using KovaSDK::Modules::SharedAgentType;
using KovaSDK::Modules::TesseraType;
const TesseraType kTypes[] = {
    TesseraType(SharedAgentType<agenttest::RecordingAnalytics>(agenttest::RecordingAnalytics::kName)),
    TesseraType(SharedAgentType<ThrowingAnalytics>("KovaSDK.Modules.Analytics.ThrowingAgent")),
    TesseraType(NewAgentType<ThrowingBilling<0>>("KovaSDK.Modules.Billing.Throw0Agent")),
    TesseraType(NewAgentType<ThrowingBilling<1>>("KovaSDK.Modules.Billing.Throw1Agent")),
    TesseraType(NewAgentType<ThrowingBilling<2>>("KovaSDK.Modules.Billing.Throw2Agent")),
    TesseraType(NewAgentType<ThrowingBilling<3>>("KovaSDK.Modules.Billing.Throw3Agent")),
    TesseraType(NewAgentType<ThrowingBilling<4>>("KovaSDK.Modules.Billing.Throw4Agent")),
};

json Config(const std::string& analytics, const std::string& billing) {
    json config = {{"Mediation", {{{"name", "AdMob"}}}},
                   {"Billing", {{{"name", billing}}}},
                   {"Questionnaire", {{{"name", "SurveyMonkey"}}}},
                   {"Notification", {{{"name", "Native"}}}},
                   {"CustomerService", {{{"name", "FreshChat"}}}}};
    if (!analytics.empty()) config["Analytics"] = {{{"name", analytics}}};
    return config;
}

AppModel TestApp() {
    AppModel app;
    app.SetAppId("app-7");
    app.SetAppKey("key-secret-0123");
    app.SetAppRequestURL("https://127.0.0.1/kova");
    app.SetUserProtocolURL("https://127.0.0.1/terms");
    app.SetPrivacyProtocolURL("https://127.0.0.1/privacy");
    return app;
}

struct Answer {
    InitResult result;
    std::string thread;
    bool beforeReturn;
};

class TesseraWrapperTest : public agenttest::ConfiguredTest {
protected:
    // Runs Init; the answers, and whether each came before Init returned.
    std::vector<Answer> RunInit(std::size_t expected = 1) {
        std::atomic<bool> returned = false;
        kovatest::Record<Answer> got;
        TesseraWrapper::Init(TestApp(), [&](const InitResult& r) {
            got.Add({r, agenttest::JavaThreadName(), !returned});
        });
        returned = true;
        auto answers = got.WaitFor(expected);
        EXPECT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
        return got.Now();
    }
};

}  // namespace

// One init with the app's values and true in fifth place, after the account manager has both page
// addresses; the answer comes on a stand-in thread.
TEST_F(TesseraWrapperTest, SuccessfulBuildUpInitsTheNativeSdkOnce) {
    Configure(Config("Recording", "GoogleBilling"));
    standin::SetCurrentActivityLocale("de-DE");
    testsupport::LogCapture log;
    auto answers = RunInit();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result.Status()->Code(), 1);
    EXPECT_TRUE(answers[0].result.IsSucceeded());
    EXPECT_FALSE(answers[0].beforeReturn);
    EXPECT_EQ(answers[0].thread.rfind("kova-sdk-", 0), 0u) << answers[0].thread;
    auto inits = standin::Calls("init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]["args"], json::array({{{"activity", "de-DE"}}, "app-7", "key-secret-0123",
                                             "https://127.0.0.1/kova", true, kCallback}));
    auto account = TesseraWrapper::AccountManager();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->TermsOfUse(), "https://127.0.0.1/terms");
    EXPECT_EQ(account->PrivacyPolicy(), "https://127.0.0.1/privacy");
    EXPECT_TRUE(TesseraWrapper::Analytics());
    EXPECT_FALSE(TesseraWrapper::Attribution());
    EXPECT_EQ(TesseraWrapper::Mediation(), std::static_pointer_cast<KovaSDK::Modules::Mediation::BaseMediationAgent>(
                                               KovaSDK::Modules::Mediation::AdMobAgent::Instance()));
    EXPECT_TRUE(std::dynamic_pointer_cast<KovaSDK::Modules::Billing::GoogleBillingAgent>(TesseraWrapper::BaseBillingAgent()));
    EXPECT_TRUE(TesseraWrapper::CustomerService());
    EXPECT_TRUE(TesseraWrapper::Questionnaire());
    EXPECT_FALSE(TesseraWrapper::Share());
    EXPECT_TRUE(TesseraWrapper::Notification());
    EXPECT_FALSE(TesseraWrapper::RelationalChainAgent());
    EXPECT_TRUE(log.Has(engine::LogType::Log, "android init: KovaSDK.Models.AppModel"));
    for (const auto& text : log.Texts()) EXPECT_EQ(text.find("key-secret-0123"), std::string::npos) << text;
}

// The native init failing reaches the caller of Init; the page addresses were set before it.
TEST_F(TesseraWrapperTest, NativeInitErrorReachesTheCaller) {
    Configure(Config("Recording", "GoogleBilling"));
    standin::LoadScenario(json::parse(R"({"methods": {"init": {"throws": "init refused"}}})"));
    int calls = 0;
    EXPECT_THROW(TesseraWrapper::Init(TestApp(), [&](const InitResult&) { ++calls; }), platform::jni::JavaException);
    EXPECT_EQ(standin::Calls("init").size(), 1u);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(TesseraWrapper::AccountManager());
    EXPECT_EQ(TesseraWrapper::AccountManager()->TermsOfUse(), "https://127.0.0.1/terms");
}

// Build-up failures: one answer before Init returns, code 9, no native init; the fields made before the
// failure keep their agents.
TEST_F(TesseraWrapperTest, BuildUpFailuresAnswerCode9) {
    struct Case {
        const char* name;
        json config;  // null: no resource
        std::string message;
        std::string logLine;
        bool analyticsSet, mediationSet;
    };
    const std::string unexpected = "Unexpected error during SDK initialization: ";
    const std::vector<Case> cases = {
        {"no resource", nullptr, unexpected + "ModuleConfigOverseasAndroid not loaded",
         unexpected + "ModuleConfigOverseasAndroid not loaded", false, false},
        {"unknown billing class", Config("Recording", "NoSuch"),
         unexpected + "could not find proper agent by name KovaSDK.Modules.Billing.NoSuchAgent, Tessera",
         unexpected + "could not find proper agent by name KovaSDK.Modules.Billing.NoSuchAgent, Tessera", true, true},
        {"shared instance fails", Config("Throwing", "GoogleBilling"), "analytics down",
         "SDK initialization failed: analytics down", false, false},
        {"constructor error", Config("Recording", "Throw0"), "plain", "SDK initialization failed: plain", true,
         true},
        {"creation errors unwrap", Config("Recording", "Throw1"), "innermost",
         "SDK initialization failed: innermost", true, true},
        {"a derived creation error stops", Config("Recording", "Throw2"), "derived creation",
         "SDK initialization failed: derived creation", true, true},
        {"another wrapping kind stops", Config("Recording", "Throw3"), "argument",
         "SDK initialization failed: argument", true, true},
        {"creation error without inner", Config("Recording", "Throw4"), "empty creation",
         "SDK initialization failed: empty creation", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TesseraWrapper::SetAnalytics(nullptr);
        TesseraWrapper::SetMediation(nullptr);
        TesseraWrapper::SetBaseBillingAgent(nullptr);
        TesseraWrapper::SetAccountManager(nullptr);
        TesseraWrapper::SetNotification(nullptr);
        if (c.config.is_null()) std::filesystem::remove(resources_.Path() / "ModuleConfigOverseasAndroid.json");
        else Configure(c.config);
        standin::ClearJournal();
        testsupport::LogCapture log;
        auto answers = RunInit();
        ASSERT_EQ(answers.size(), 1u);
        const auto& r = answers[0].result;
        EXPECT_TRUE(answers[0].beforeReturn);
        EXPECT_EQ(r.Status()->Code(), 9);
        EXPECT_EQ(r.Status()->Message(), c.message);
        EXPECT_FALSE(r.IsSucceeded());
        auto errors = log.Texts(engine::LogType::Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), c.logLine);
        EXPECT_EQ(standin::Calls("init"), json::array());
        EXPECT_EQ(bool(TesseraWrapper::Analytics()), c.analyticsSet);
        EXPECT_EQ(bool(TesseraWrapper::Mediation()), c.mediationSet);
        EXPECT_FALSE(TesseraWrapper::BaseBillingAgent());
        EXPECT_FALSE(TesseraWrapper::AccountManager());
        EXPECT_FALSE(TesseraWrapper::Notification());
    }
}

// A second Init: the shared agents again, a new billing agent, and a second native init.
TEST_F(TesseraWrapperTest, SecondInitKeepsSharedAgentsAndMakesNewOnes) {
    Configure(Config("Recording", "GoogleBilling"));
    ASSERT_EQ(RunInit().size(), 1u);
    auto analytics = TesseraWrapper::Analytics();
    auto mediation = TesseraWrapper::Mediation();
    auto billing = TesseraWrapper::BaseBillingAgent();
    auto account = TesseraWrapper::AccountManager();
    ASSERT_EQ(RunInit().size(), 1u);
    EXPECT_EQ(TesseraWrapper::Analytics(), analytics);
    EXPECT_EQ(TesseraWrapper::Mediation(), mediation);
    EXPECT_NE(TesseraWrapper::BaseBillingAgent(), billing);
    EXPECT_NE(TesseraWrapper::AccountManager(), account);
    EXPECT_EQ(standin::Calls("init").size(), 2u);
}

TEST_F(TesseraWrapperTest, EmptyCallbackIsRefusedBeforeAnythingIsBuilt) {
    Configure(Config("Recording", "GoogleBilling"));
    EXPECT_THROW(TesseraWrapper::Init(TestApp(), nullptr), foundation::ArgumentMissingError);
    EXPECT_FALSE(TesseraWrapper::Analytics());
    EXPECT_EQ(standin::Journal(), json::array());
}

TEST(TesseraWrapper, VersionAndAppModelTextForm) {
    EXPECT_EQ(TesseraWrapper::GetVersion(), "3.0.18");
    EXPECT_EQ(TestApp().ToString(), "KovaSDK.Models.AppModel");
}

namespace {

class TesseraWrapperAgentsTest : public agenttest::ReceiverTest {
protected:
    std::vector<Answer> RunInit() {
        std::atomic<bool> returned = false;
        kovatest::Record<Answer> got;
        TesseraWrapper::Init(TestApp(), [&](const InitResult& r) { got.Add({r, "", !returned}); });
        returned = true;
        got.WaitFor(1);
        EXPECT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
        return got.Now();
    }
};

}  // namespace

// Adjust refuses an empty Facebook app id inside its shared instance's creation: the innermost message,
// the analytics agent in place, every later field empty, no native init.
TEST_F(TesseraWrapperAgentsTest, AdjustWithEmptyFacebookAppIdFailsTheBuildUp) {
    Configure({{"Analytics", {ThinkingData({{"app-boot", false}}, server_.BaseUrl())}},
               {"Attribution", {{{"name", "Adjust"}, {"params", {{"app_token", "tok-1234"}, {"facebook_app_id", ""}}}}}},
               {"Mediation", {{{"name", "AdMob"}}}},
               {"Billing", {{{"name", "GoogleBilling"}}}},
               {"Notification", {{{"name", "Native"}}}}});
    testsupport::LogCapture log;
    auto answers = RunInit();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].beforeReturn);
    EXPECT_EQ(answers[0].result.Status()->Code(), 9);
    EXPECT_EQ(answers[0].result.Status()->Message(), "facebookAppID for adjust must be set.");
    auto errors = log.Texts(engine::LogType::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "SDK initialization failed: facebookAppID for adjust must be set.");
    EXPECT_EQ(TesseraWrapper::Analytics(),
              std::static_pointer_cast<KovaSDK::Tessera::Agents::Analytics>(
                  KovaSDK::Modules::Analytics::ThinkingDataAgent::Instance()));
    EXPECT_FALSE(TesseraWrapper::Attribution());
    EXPECT_FALSE(TesseraWrapper::Mediation());
    EXPECT_FALSE(TesseraWrapper::BaseBillingAgent());
    EXPECT_FALSE(TesseraWrapper::AccountManager());
    EXPECT_FALSE(TesseraWrapper::Notification());
    EXPECT_EQ(standin::Calls("init"), json::array());
}

// The configuration the build ships makes every agent it lists, and the analytics events reach the
// receiver named by LANTERN_ANALYTICS_RECEIVER.
TEST_F(TesseraWrapperAgentsTest, ShippedConfigurationBuildsEveryAgent) {
    engine::PackagedResources::SetResourcesPath(LANTERN_SHIPPED_RESOURCES);
    ASSERT_EQ(setenv("LANTERN_ANALYTICS_RECEIVER", server_.BaseUrl().c_str(), 1), 0);
    auto answers = RunInit();
    unsetenv("LANTERN_ANALYTICS_RECEIVER");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result.Status()->Code(), 1);
    EXPECT_EQ(standin::Calls("init").size(), 1u);
    using namespace KovaSDK::Modules;
    EXPECT_TRUE(std::dynamic_pointer_cast<Analytics::ThinkingDataAgent>(TesseraWrapper::Analytics()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Attribution::AdjustAgent>(TesseraWrapper::Attribution()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Mediation::AdMobAgent>(TesseraWrapper::Mediation()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Billing::GoogleBillingAgent>(TesseraWrapper::BaseBillingAgent()));
    EXPECT_TRUE(TesseraWrapper::AccountManager());
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomerService::FreshChatAgent>(TesseraWrapper::CustomerService()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Questionnaire::SurveyMonkeyAgent>(TesseraWrapper::Questionnaire()));
    EXPECT_FALSE(TesseraWrapper::Share());
    EXPECT_TRUE(std::dynamic_pointer_cast<Notification::NativeAgent>(TesseraWrapper::Notification()));
    EXPECT_FALSE(TesseraWrapper::RelationalChainAgent());
    EXPECT_EQ(platform::analytics::AnalyticsClient::FlushAndWait(std::chrono::seconds(5)), 0u);
    EXPECT_FALSE(Bodies("analytics").empty());
}
