#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "KovaTestSupport.h"
#include "RecordingAnalytics.h"
#include "ReceiverFixture.h"
#include "common/Error.h"
#include "engine/Log.h"
#include "kovasdk/managers/AccountManager.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "kovasdk/modules/analytics/ThinkingDataAgent.h"
#include "support/LogCapture.h"

using KovaSDK::Bean::Role;
using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::LoginResult;
using KovaSDK::Enums::AuthAgents;
using KovaSDK::Managers::AccountManager;
using KovaSDK::Managers::BaseAccountManager;
using namespace KovaSDK::Core::Runtime::Bean::Result;
using agenttest::Event;
using agenttest::Events;
using agenttest::json;
using agenttest::kCallback;
using agenttest::SdkCalls;
namespace standin = platform::jni::standin;

namespace {

const KovaSDK::Modules::TesseraType kRecording(
    KovaSDK::Modules::SharedAgentType<agenttest::RecordingAnalytics>(agenttest::RecordingAnalytics::kName));

const json kWithAnalytics = {{"Analytics", {{{"name", "Recording"}}}}};
const json kWithoutAnalytics = json::object();

class AccountManagerTest : public agenttest::ConfiguredTest {
protected:
    std::unique_ptr<AccountManager> Make(const json& config = kWithAnalytics) {
        Configure(config);
        auto manager = std::make_unique<AccountManager>();
        manager->SetTermsOfUse("https://127.0.0.1/terms");
        manager->SetPrivacyPolicy("https://127.0.0.1/privacy");
        standin::ClearJournal();
        return manager;
    }
    // A callback that notes its run in the shared event list.
    template <class T>
    static std::function<void(const T&)> Note(const std::string& what) {
        return [what](const T&) { Events().Add({what, {}}); };
    }
};

Role FullRole() {
    Role role;
    role.SetServerID("s1");
    role.SetServerName("Server One");
    role.SetRoleID("r9");
    role.SetRoleName("Röle");
    role.SetVip("3");
    role.SetLevel("42");
    return role;
}

}  // namespace

// Each operation is one native call with its exact arguments, answered once. GetConnections and
// UploadRole also through a BaseAccountManager reference.
TEST_F(AccountManagerTest, EachOperationMakesItsNativeCall) {
    auto manager = Make();
    BaseAccountManager& base = *manager;
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> run;  // runs the operation; the argument notes the answer
        json expected;
    };
    const std::vector<Case> cases = {
        {"silent login", [&](auto done) { manager->Login([done](const LoginResult&) { done(); }, true); },
         {"login", {kCallback}}},
        {"explicit login", [&](auto done) { manager->Login([done](const LoginResult&) { done(); }, false); },
         {"explicitLogin", {"https://127.0.0.1/terms", "https://127.0.0.1/privacy", kCallback}}},
        {"logout", [&](auto done) { manager->Logout([done](const BasicResult&) { done(); }); }, {"logout", {kCallback}}},
        {"delete", [&](auto done) { manager->DeleteAccount([done](const BasicResult&) { done(); }); },
         {"deleteAccount", {kCallback}}},
        {"switch", [&](auto done) { manager->SwitchAccount([done](const LoginResult&) { done(); }); },
         {"switchAccount", {"https://127.0.0.1/terms", "https://127.0.0.1/privacy", kCallback}}},
        {"re-login", [&](auto done) { manager->Reset([done](const LoginResult&) { done(); }); }, {"reLogin", {kCallback}}},
        {"bind list via base", [&](auto done) { base.GetConnections([done](const GetConnectionResult&) { done(); }); },
         {"getBindList", {kCallback}}},
        {"bind Facebook", [&](auto done) { manager->Connect(AuthAgents::Facebook, [done](const BasicResult&) { done(); }); },
         {"bindThird", {1, kCallback}}},
        {"bind Google", [&](auto done) { manager->Connect(AuthAgents::Google, [done](const BasicResult&) { done(); }); },
         {"bindThird", {6, kCallback}}},
        {"user centre", [&](auto done) { manager->UserCenter([done](const UserCenterResult&) { done(); }); },
         {"showUserInfo", {kCallback}}},
        {"Facebook profile",
         [&](auto done) { manager->GetUserInfo(AuthAgents::Facebook, [done](const GetUserInfoResult&) { done(); }); },
         {"facebookGetUserInfo", {kCallback}}},
        {"role via base", [&](auto done) { base.UploadRole(FullRole(), [done](const BasicResult&) { done(); }); },
         {"uploadRole", {"s1", "Server One", "r9", "Röle", "3", "42", kCallback}}},
        {"new role", [&](auto done) { manager->UploadRole(Role(), [done](const BasicResult&) { done(); }); },
         {"uploadRole", {nullptr, nullptr, "", nullptr, nullptr, nullptr, kCallback}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearJournal();
        kovatest::Record<int> answers;
        c.run([&] { answers.Add(1); });
        EXPECT_EQ(SdkCalls(), json::array({c.expected}));
        ASSERT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
        EXPECT_EQ(answers.Now().size(), 1u);
    }
}

TEST_F(AccountManagerTest, GetAvatarReturnsTheNativeTextAtOnce) {
    auto manager = Make();
    kovatest::Record<BasicResult> got;
    auto text = manager->GetAvatar(AuthAgents::Google, [&](const BasicResult& r) { got.Add(r); });
    EXPECT_EQ(text, "https://127.0.0.1/standin/avatar/6.png");
    EXPECT_EQ(SdkCalls(), json::array({{"getAvatar", {6, kCallback}}}));
    EXPECT_EQ(got.WaitFor(1).size(), 1u);
}

// Another provider than Facebook: no call, no answer, one warning.
TEST_F(AccountManagerTest, GetUserInfoForOtherProvidersIsSilentButLogged) {
    auto manager = Make();
    testsupport::LogCapture log;
    int calls = 0;
    manager->GetUserInfo(AuthAgents::Twitter, [&](const GetUserInfoResult&) { ++calls; });
    ASSERT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(SdkCalls(), json::array());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Texts(engine::LogType::Warning),
              std::vector<std::string>{"AccountManager.GetUserInfo: no profile call for provider Twitter"});
}

// The login wrapper runs the game's callback first, then sets the four super properties in order, also
// from a failed answer, whose login type and account it takes as they came.
TEST_F(AccountManagerTest, LoginSetsSuperPropertiesAfterTheCallback) {
    struct Case {
        const char* name;
        json scenario;  // none: the default answers
        bool silent;
    };
    const std::vector<Case> cases = {
        {"silent, success", nullptr, true},
        {"explicit, success", nullptr, false},
        {"silent, failed",
         json::parse(R"({"methods": {"login": {"answers": [{"answer": {"code": 2005, "logintype": 1,
                        "result": {"account": 300000009}}}]}}})"),
         true},
    };
    auto manager = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scenario.is_null()) standin::ResetScenario();
        else standin::LoadScenario(c.scenario);
        auto before = Events().Now().size();
        kovatest::Record<LoginResult> got;
        manager->Login(
            [&](const LoginResult& r) {
                Events().Add({"callback", {}});
                got.Add(r);
            },
            c.silent);
        auto events = Events().WaitFor(before + 2);
        ASSERT_EQ(events.size(), before + 2);
        auto results = got.Now();
        ASSERT_EQ(results.size(), 1u);
        const auto& r = results[0];
        EXPECT_EQ(events[before].what, "callback");
        EXPECT_EQ(events[before + 1].what, "SetSuperProperties");
        common::Dictionary expected;
        expected.Set("kova_login_way", r.LoginType());
        expected.Set("kova_open_id", r.Account());
        expected.Set("kova_version", "3.0.18");
        expected.Set("open_id", "");
        EXPECT_EQ(events[before + 1].properties, expected) << events[before + 1].properties.ToString();
        EXPECT_TRUE(r.LoginType().has_value());
        EXPECT_TRUE(r.Account().has_value());
    }
    EXPECT_EQ(Events().Now().back().properties.Find("kova_open_id")->ToString(), "300000009");
    EXPECT_EQ(Events().Now().back().properties.Find("kova_login_way")->ToString(), "Facebook");
}

TEST_F(AccountManagerTest, SwitchAndReLoginSetNoSuperProperties) {
    auto manager = Make();
    kovatest::Record<int> got;
    manager->SwitchAccount([&](const LoginResult&) { got.Add(1); });
    manager->Reset([&](const LoginResult&) { got.Add(2); });
    EXPECT_EQ(got.WaitFor(2).size(), 2u);
    ASSERT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(Events().Now().empty());
}

// No analytics agent listed: the callback runs, then one warning.
TEST_F(AccountManagerTest, LoginWithoutAnalyticsAgentWarnsAfterTheCallback) {
    testsupport::LogCapture log;
    auto manager = Make(kWithoutAnalytics);
    kovatest::Record<int> got;
    manager->Login([&](const LoginResult&) { got.Add(1); }, true);
    EXPECT_EQ(got.WaitFor(1).size(), 1u);
    ASSERT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(kovatest::Eventually(
        [&] { return log.Has(engine::LogType::Warning, "AccountManager: no analytics agent, login super properties not set"); }));
    EXPECT_TRUE(Events().Now().empty());
}

TEST_F(AccountManagerTest, EmptyCallbackFailsBeforeAnyNativeCall) {
    auto manager = Make();
    EXPECT_THROW(manager->Login(nullptr, true), foundation::ArgumentMissingError);
    EXPECT_THROW(manager->Logout(nullptr), foundation::ArgumentMissingError);
    EXPECT_EQ(SdkCalls(), json::array());
}

// The constructor takes the SDK singleton; a missing configuration fails it.
TEST_F(AccountManagerTest, ConstructorReadsTheConfigurationAndTheSdk) {
    Configure(kWithAnalytics);
    standin::ClearJournal();
    AccountManager manager;
    EXPECT_EQ(standin::Calls("getInstance").size(), 1u);
    std::filesystem::remove(resources_.Path() / "ModuleConfigOverseasAndroid.json");
    EXPECT_THROW(AccountManager(), foundation::NullReferenceError);
}

namespace {

class AccountManagerReceiverTest : public agenttest::ReceiverTest {};

}  // namespace

// The four super properties reach the analytics receiver on the next event, from a failed login too.
TEST_F(AccountManagerReceiverTest, LoginSuperPropertiesArriveWithTheNextEvent) {
    Configure({{"Analytics", {ThinkingData({{"app-login", false}}, server_.BaseUrl())}}});
    AccountManager manager;
    auto analytics = KovaSDK::Modules::Analytics::ThinkingDataAgent::Instance();
    struct Case {
        const char* name;
        json scenario;
        json expected;  // kova_login_way, kova_open_id
    };
    const std::vector<Case> cases = {
        {"success", nullptr, {"Tourist", "200000001"}},
        {"failed", json::parse(R"({"methods": {"login": {"answers": [{"answer": {"code": 2005, "logintype": 6,
                                   "result": {"account": 300000009}}}]}}})"),
         {"Google", "300000009"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scenario.is_null()) standin::ResetScenario();
        else standin::LoadScenario(c.scenario);
        kovatest::Record<int> got;
        manager.Login([&](const LoginResult&) { got.Add(1); }, true);
        ASSERT_EQ(got.WaitFor(1).size(), 1u);
        ASSERT_TRUE(standin::AwaitIdle(std::chrono::seconds(10)));
        common::Dictionary props{{"case", c.name}};
        analytics->Track("after_login", &props);
    }
    EXPECT_EQ(platform::analytics::AnalyticsClient::FlushAndWait(std::chrono::seconds(5)), 0u);
    std::vector<json> seen;
    for (const auto& r : AnalyticsRecords("app-login"))
        if (r["event"] == "after_login") seen.push_back(r["properties"]);
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(seen[i]["case"], cases[i].name);
        EXPECT_EQ(seen[i]["kova_login_way"], cases[i].expected[0]);
        EXPECT_EQ(seen[i]["kova_open_id"], cases[i].expected[1]);
        EXPECT_EQ(seen[i]["kova_version"], "3.0.18");
        EXPECT_EQ(seen[i]["open_id"], "");
    }
}
