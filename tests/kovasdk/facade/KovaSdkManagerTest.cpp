// KovaSdkManager over the real SDK layer and the native SDK stand-in: what reaches the game's callbacks,
// what the stand-in was called with, the log lines and the stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FacadeFixture.h"
#include "common/Utf.h"
#include "engine/Scenes.h"
#include "gantry/SdkManager.h"
#include "kovasdk/tessera/TesseraWrapper.h"

namespace {

using namespace facadetest;
using engine::LogType;
using engine::Preferences;

// Compares the type and the whole text, while the fixture's LinesWith finds a part of a line of
// any type.
bool HasLine(const testsupport::LogCapture& log, LogType type, const std::string& text) {
    for (const auto& line : log.Lines())
        if (line.type == type && line.text == text) return true;
    return false;
}

// ---------------------------------------------------------------- set-up

TEST_F(FacadeTest, CreateInstanceInstallsOneInstanceOnTheSurvivingCarrier) {
    KovaSdkManager& created = KovaSdkManager::CreateInstance();
    EXPECT_EQ(SdkManager::Instance(), &created);
    EXPECT_EQ(&KovaSdkManager::Instance(), &created);
    // Looks the carrier up by name, independently of the two Instance accessors, to show that the
    // component really sits on that object.
    auto* carrier = engine::Scenes::FindObject("_SDKManager");
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->Get<KovaSdkManager>(), &created);
}

TEST_F(FacadeTest, DebugModeResourceIsReadAsABooleanOrGivesAWarning) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> valueLine;
        std::optional<std::string> warning;
    };
    // An absent and an empty resource are both silent. " TRUE \n" shows that letter case and
    // surrounding white space are ignored and that the log writes the parsed value, not the text.
    // "no" gives a warning and no value line.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"False", "KovaDebugMode: False", std::nullopt},
        {" TRUE \n", "KovaDebugMode: True", std::nullopt},
        {"no", std::nullopt, "Error parsing KovaDebugMode: 'no' is not true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        if (c.text) WriteResource("KovaDebugMode.txt", *c.text);
        else RemoveResource("KovaDebugMode.txt");
        // Needed for the header check at the end of the pass, which takes the first captured line;
        // without it that line would come from the set-up or an earlier case.
        log.Clear();
        auto answer = Init();
        // Holds for the unparsable text too: a bad debug mode never fails the init.
        EXPECT_EQ(answer.successes, std::vector<std::string>{"Success"});
        EXPECT_TRUE(answer.failures.empty());
        auto values = LinesWith("KovaDebugMode: ");
        // LinesWith searches anywhere in a line, and the warning "Error parsing KovaDebugMode:
        // 'no' ..." contains the same text. Lines that do not begin with it are dropped, so that
        // just the value lines remain.
        std::erase_if(values, [](const std::string& t) { return t.rfind("KovaDebugMode: ", 0) != 0; });
        if (c.valueLine) EXPECT_EQ(values, std::vector<std::string>{*c.valueLine});
        else EXPECT_TRUE(values.empty()) << values[0];
        std::vector<std::string> warnings;
        for (const auto& t : log.Texts(LogType::Warning))
            if (t.find("KovaDebugMode") != std::string::npos) warnings.push_back(t);
        if (c.warning) EXPECT_EQ(warnings, std::vector<std::string>{*c.warning});
        else EXPECT_TRUE(warnings.empty()) << warnings[0];
        // The init header comes first.
        ASSERT_FALSE(log.Texts().empty());
        EXPECT_EQ(log.Texts().front(), "----KovaSDK InitSDK----");
    }
}

TEST_F(FacadeTest, InitHandsTheSettingsToTheNativeInitAndAnswersOnce) {
    InitOk();
    // InitOk cleared the journal after the answer; run again to see the call.
    auto answer = Init();
    EXPECT_EQ(answer.successes, std::vector<std::string>{"Success"});
    // The journal holds the second run alone, so a size of 1 means that one InitSDK makes one
    // native call, and that a repeated InitSDK reaches the native side again.
    auto inits = standin::Calls("init");
    ASSERT_EQ(inits.size(), 1u);
    // The first argument is not compared; id, key and address follow it at 1, 2 and 3.
    const json& args = inits[0]["args"];
    EXPECT_EQ(args[1], kAppId);
    EXPECT_EQ(args[2], kAppKey);
    EXPECT_EQ(args[3], "https://api.facade.test/");
    // The app key is never logged.
    for (const auto& t : log.Texts()) EXPECT_EQ(t.find(kAppKey), std::string::npos) << t;
}

TEST_F(FacadeTest, SettingsComeFromTheEnvironmentBeforeTheAsset) {
    // The id stands in both places, so ENVIRONMENT1 in the native call shows that the environment
    // wins over the asset's FACADETEST01. The key is erased from the asset below, so it can come
    // from the environment alone.
    ScopedEnv id("LANTERN_KOVA_APP_ID", "ENVIRONMENT1");
    ScopedEnv key("LANTERN_KOVA_APP_KEY", "ENVKEY9876543210");
    json settings = DefaultSettings();
    settings.erase("KOVA_APP_KEY");
    // The address is now in neither place, and the init still succeeds with the facade's default
    // address, which the last check expects. The id and the key have no such default: the next
    // test shows their absence failing the init.
    settings.erase("KOVA_API_URL");
    WriteResource("KovaSdkSettings.json", settings.dump());
    auto answer = Init();
    EXPECT_EQ(answer.successes, std::vector<std::string>{"Success"});
    auto inits = standin::Calls("init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]["args"][1], "ENVIRONMENT1");
    EXPECT_EQ(inits[0]["args"][2], "ENVKEY9876543210");
    EXPECT_EQ(inits[0]["args"][3], "https://api.vaskel.example/");
}

TEST_F(FacadeTest, MissingOrInsecureSettingsFailTheInitWithoutANativeCall) {
    struct Case {
        const char* name;
        std::optional<json> asset;  // none: no asset
        std::vector<std::pair<std::string, std::string>> env;
        std::string failure;
    };
    json noKey = DefaultSettings();
    noKey.erase("KOVA_APP_KEY");
    json emptyId = DefaultSettings();
    emptyId["KOVA_APP_ID"] = "";
    json httpPrivacy = DefaultSettings();
    httpPrivacy["KOVA_PRIVACY_PROTOCOL_URL"] = "http://www.facade.test/private-en.html";
    json schemeOnly = DefaultSettings();
    schemeOnly["KOVA_USER_PROTOCOL_URL"] = "https://";
    // Without an asset both id and key are absent, yet the expected text names KOVA_APP_ID alone:
    // the first missing setting ends the check. The last case has a valid asset and a bad address
    // in the environment, so the https rule applies to the value that wins, wherever it comes
    // from.
    const Case cases[] = {
        {"no asset", std::nullopt, {}, "SDK settings missing: KOVA_APP_ID"},
        {"no key", noKey, {}, "SDK settings missing: KOVA_APP_KEY"},
        {"empty id", emptyId, {}, "SDK settings missing: KOVA_APP_ID"},
        {"http page", httpPrivacy, {}, "SDK settings: KOVA_PRIVACY_PROTOCOL_URL must be an https address"},
        {"no host", schemeOnly, {}, "SDK settings: KOVA_USER_PROTOCOL_URL must be an https address"},
        {"http from the environment", DefaultSettings(), {{"LANTERN_KOVA_API_URL", "http://127.0.0.1:9/"}},
         "SDK settings: KOVA_API_URL must be an https address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asset) WriteResource("KovaSdkSettings.json", c.asset->dump());
        else RemoveResource("KovaSdkSettings.json");
        // Lives inside the loop body, so that a case's variables are unset before the next case
        // runs.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [k, v] : c.env) env.push_back(std::make_unique<ScopedEnv>(k, v));
        standin::ClearJournal();
        auto answer = Init();
        EXPECT_TRUE(answer.successes.empty());
        EXPECT_EQ(answer.failures, std::vector<std::string>{c.failure});
        EXPECT_EQ(CallCount("init"), 0u);
    }
}

TEST_F(FacadeTest, InitFailuresReachOnlyTheFailureCallbackOnce) {
    // A module configuration the bootstrap cannot build: code 9 before any native call.
    json config = ShippedModules();
    // Gives Billing a single agent whose name is unknown. The init then fails in the bootstrap,
    // and the zero count of native init calls below shows that it stops there.
    config["Billing"] = json::array({{{"Name", "NoSuchBilling"}}});
    WriteResource("ModuleConfigOverseasAndroid.json", config.dump());
    auto answer = Init();
    EXPECT_TRUE(answer.successes.empty());
    ASSERT_EQ(answer.failures.size(), 1u);
    // Searches for a part of the message, since the rest of the text is not fixed by this test.
    EXPECT_NE(answer.failures[0].find("could not find proper agent by name"), std::string::npos) << answer.failures[0];
    EXPECT_EQ(CallCount("init"), 0u);

    // The native init refusing.
    WriteResource("ModuleConfigOverseasAndroid.json", ShippedModules().dump());
    // The module file is valid again, so this failure can come from the native answer alone. Its
    // message has to reach the failure callback unchanged.
    Scenario({{"init", Answer({{"code", 1002}, {"msg", "init refused"}})}});
    answer = Init();
    EXPECT_TRUE(answer.successes.empty());
    EXPECT_EQ(answer.failures, std::vector<std::string>{"init refused"});
}

// ---------------------------------------------------------------- account

struct LoginAnswers {
    kovatest::Record<UserInfo> users;
    kovatest::Record<std::string> failures;
    // Both callbacks keep a pointer to this object, so it has to outlive the answers; the tests
    // wait on Idle before it goes out of scope.
    void Login(SdkManager& sdk) {
        sdk.Login([this](const UserInfo& u) { users.Add(u); }, [this](const std::string& m) { failures.Add(m); });
    }
};

TEST_F(FacadeTest, LoginAnswersTheUserWithMaskedTokenInTheLogAndKeepsTheOpenId) {
    InitOk();
    LoginAnswers a;
    a.Login(Sdk());
    // WaitFor ends with the user's answer. Idle also covers the bind list request that follows a
    // login, whose log line and native call are checked further down.
    auto users = a.users.WaitFor(1);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(a.failures.Now().empty());
    EXPECT_EQ(users[0].Id(), 10001);
    EXPECT_EQ(users[0].Account(), "200000001");
    ASSERT_TRUE(users[0].Token());
    EXPECT_EQ(users[0].Token()->rfind("standin-token-", 0), 0u);
    EXPECT_EQ(Sdk().SdkOpenId(), "200000001");
    EXPECT_TRUE(HasLine(log, LogType::Log, "Login Success, account:200000001"));
    // The expected line is built with ToString, and the loop below finds the raw token in no line.
    // ToString therefore has to mask the token, or one of the two checks fails.
    EXPECT_TRUE(HasLine(log, LogType::Log, "Login Success, userInfo:" + users[0].ToString()));
    EXPECT_TRUE(HasLine(log, LogType::Log, "----KovaLogin----GetConnections----result.IsSucceeded:True"));
    for (const auto& t : log.Texts()) EXPECT_EQ(t.find(*users[0].Token()), std::string::npos) << t;
    // The silent native login, then the bind list.
    EXPECT_EQ(CallCount("login"), 1u);
    EXPECT_EQ(CallCount("getBindList"), 1u);
}

TEST_F(FacadeTest, AFailedLoginCallsOnlyOnFailedAndKeepsTheOpenId) {
    InitOk();
    // A first, successful login sets the open id to 200000001. The refused login later must
    // neither clear nor change it, which could not be seen without a value to lose.
    LoginAnswers first;
    first.Login(Sdk());
    first.users.WaitFor(1);
    ASSERT_TRUE(Idle());
    standin::ClearJournal();

    Scenario({{"login", Answer({{"code", 2001}, {"msg", "login refused"}, {"logintype", 0}})}});
    LoginAnswers a;
    a.Login(Sdk());
    EXPECT_EQ(a.failures.WaitFor(1), std::vector<std::string>{"login refused"});
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.users.Now().empty());
    EXPECT_EQ(Sdk().SdkOpenId(), "200000001");
    // The journal was cleared after the first login, so zero means that the refused login did not
    // go on to ask for the bind list.
    EXPECT_EQ(CallCount("getBindList"), 0u);
}

TEST_F(FacadeTest, ABindListHoldingFacebookFetchesTheProfileInLoginAndUserCentre) {
    struct Case {
        const char* name;
        json bindList;  // null: no list in the answer
        bool fetches;
    };
    // Entry 1 stands for Facebook, the same number that bindThird receives in the binding test
    // below. [1, 6] therefore triggers the profile fetch, while [6] and an answer without a list
    // do not.
    const Case cases[] = {{"[1, 6]", json::array({1, 6}), true}, {"[6]", json::array({6}), false}, {"none", nullptr, false}};
    for (bool userCentre : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(userCentre ? "user centre " : "login ") + c.name);
            // A profile cached by an earlier case would answer from the preferences, and the fetch
            // count would be 0 where 1 is expected. The flag is reset below for the same reason,
            // as all cases share one component.
            Preferences::DeleteAll();
            json answer = {{"code", 1}, {"msg", "Success"}};
            // For the "none" case the key is left out of the answer altogether, not sent as null.
            if (!c.bindList.is_null()) answer["bindList"] = c.bindList;
            Scenario({{"getBindList", Answer(answer)}});
            Sdk().SetIsFacebookBinded(false);
            // Also clears the journal, so the counts at the end of a login case cover this case's
            // login and nothing before it.
            InitOk();
            LoginAnswers a;
            a.Login(Sdk());
            a.users.WaitFor(1);
            ASSERT_TRUE(Idle());
            if (userCentre) {
                // The login's answer cached the profile: the user centre's bind list must fetch it again.
                Preferences::DeleteKey("USER_INFO_FB_200000001");
                Sdk().SetIsFacebookBinded(false);
                // Drops the login's own calls, so that the fetch counted at the end belongs to the
                // user centre.
                standin::ClearJournal();
                kovatest::Record<std::string> opened;
                // Both callbacks write to one record, and failures get a prefix. A failure thus
                // shows up as a wrong text instead of a wait that runs out.
                Sdk().UserCenter([&](const std::string& m) { opened.Add(m); }, [&](const std::string& m) { opened.Add("failed " + m); });
                EXPECT_EQ(opened.WaitFor(1), std::vector<std::string>{"Success"});
                ASSERT_TRUE(Idle());
                EXPECT_EQ(CallCount("showUserInfo"), 1u);
                EXPECT_TRUE(HasLine(log, LogType::Log, "----KovaUserCenter----GetConnections----result.IsSucceeded:True"));
            }
            // The fetch, the flag and the cached entry go together: without Facebook in the list
            // there is no native call and the flag stays false.
            EXPECT_EQ(CallCount("facebookGetUserInfo"), c.fetches ? 1u : 0u);
            EXPECT_EQ(Sdk().IsFacebookBinded(), c.fetches);
            if (c.fetches) {
                EXPECT_EQ(Sdk().FbInfo().Nickname(), "Lantern Player");
                EXPECT_TRUE(Preferences::HasKey("USER_INFO_FB_200000001"));
            }
        }
    }
}

TEST_F(FacadeTest, AFailedUserCentreCallsOnFailedAndAsksNoBindList) {
    InitOk();
    // The refusal's message has to appear twice, in the failure callback and in the facade's log
    // line. The bind list is requested after a successful user centre only, so its count stays
    // zero.
    Scenario({{"showUserInfo", Answer({{"code", 8}, {"msg", "centre closed"}})}});
    kovatest::Record<std::string> ok, failed;
    Sdk().UserCenter([&](const std::string& m) { ok.Add(m); }, [&](const std::string& m) { failed.Add(m); });
    EXPECT_EQ(failed.WaitFor(1), std::vector<std::string>{"centre closed"});
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(ok.Now().empty());
    EXPECT_EQ(CallCount("getBindList"), 0u);
    EXPECT_TRUE(HasLine(log, LogType::Log, "----KovaUserCenter----UserCenter result:centre closed"));
}

TEST_F(FacadeTest, GetFacebookUserInfoWithoutAccountChangesNothing) {
    InitOk();
    // With no account the cache key would be the bare prefix "USER_INFO_FB_". The checks show that
    // the call ends before it sets the flag, asks the native side or writes such a key. A failed
    // fetch for a real account differs: it does set the flag.
    Sdk().GetFacebookUserInfo("");
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Sdk().IsFacebookBinded());
    EXPECT_EQ(CallCount("facebookGetUserInfo"), 0u);
    for (const auto& key : Preferences::Keys()) EXPECT_NE(key.rfind("USER_INFO_FB_", 0), 0u) << key;
}

TEST_F(FacadeTest, ACachedProfileAnswersInsideTheCallAndIsWrittenAgain) {
    InitOk();
    // The cache format, written with other spacing so that the rewrite shows.
    const std::string cached = R"({ "UserInfo": {"ID": "fb-7", "Name": "Cached Name", "Email": null,
        "Picture": "https://127.0.0.1/p.png", "Accounts": null}, "Friends": null,
        "Status": {"Code": 1, "Message": "Success"}, "IsSucceeded": true })";
    // The cache key is "USER_INFO_FB_" followed by the account passed to GetFacebookUserInfo, here
    // "acc-7".
    Preferences::SetString("USER_INFO_FB_acc-7", cached);
    int called = 0;
    FacebookInfo seen;
    // Reads the profile inside the callback, to show that it is already stored when the callback
    // runs and not just after the call.
    Sdk().SetFbBindCallback([&] {
        ++called;
        seen = Sdk().FbInfo();
    });
    Sdk().GetFacebookUserInfo("acc-7");
    // Checked without any wait: a cached profile is answered before GetFacebookUserInfo returns,
    // so a plain counter is enough.
    EXPECT_EQ(called, 1);
    EXPECT_EQ(seen.Nickname(), "Cached Name");
    EXPECT_EQ(seen.ProfilePicture(), "https://127.0.0.1/p.png");
    EXPECT_TRUE(Sdk().IsFacebookBinded());
    // The spaces of the stored text are gone, which proves the rewrite. The keys keep their order
    // and null members stay, so the compact text must match exactly.
    EXPECT_EQ(Preferences::GetString("USER_INFO_FB_acc-7"),
              R"({"UserInfo":{"ID":"fb-7","Name":"Cached Name","Email":null,"Picture":"https://127.0.0.1/p.png","Accounts":null},"Friends":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})");
    EXPECT_EQ(CallCount("facebookGetUserInfo"), 0u);
    EXPECT_TRUE(HasLine(log, LogType::Log, "userInfo: get from local data"));
    EXPECT_TRUE(HasLine(log, LogType::Log,
                        "----KovaLogin----GetUserInfo facebook:True  result.UserInfo.Name:Cached Name   "
                        "result.UserInfo.Picture:https://127.0.0.1/p.png"));
    // Saved to storage at once.
    Preferences::Reload();
    EXPECT_TRUE(Preferences::HasKey("USER_INFO_FB_acc-7"));
}

TEST_F(FacadeTest, AFetchedProfileIsCachedAndAFailedOneLeavesEverythingButTheFlag) {
    InitOk();
    kovatest::Record<int> calls;
    Sdk().SetFbBindCallback([&] { calls.Add(1); });
    Sdk().GetFacebookUserInfo("acc-1");
    // There is no cached entry for this account, so the answer comes from the native side and has
    // to be waited for, unlike in the cached case.
    calls.WaitFor(1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Sdk().FbInfo().Nickname(), "Lantern Player");
    EXPECT_EQ(Sdk().FbInfo().ProfilePicture(), "https://127.0.0.1/standin/fb-1001.png");
    EXPECT_TRUE(HasLine(log, LogType::Log, "userInfo: get from api"));
    EXPECT_TRUE(HasLine(log, LogType::Log, "userInfo: save userInfo"));
    auto cachedText = Preferences::GetString("USER_INFO_FB_acc-1");
    auto cachedJson = json::parse(cachedText);
    EXPECT_EQ(cachedJson["UserInfo"]["Name"], "Lantern Player");
    EXPECT_EQ(cachedJson["IsSucceeded"], true);

    Scenario({{"facebookGetUserInfo", Answer({{"code", 0}, {"msg", "no profile"}})}});
    // Removes what the first fetch left behind. If the failed fetch stored anything, the profile
    // would no longer equal a default one at the end.
    Sdk().SetFbInfo(FacebookInfo());
    Sdk().SetIsFacebookBinded(false);
    Sdk().GetFacebookUserInfo("acc-2");
    // Expected as soon as the call returns, before the wait for the native answer: the flag does
    // not depend on whether the fetch succeeds.
    EXPECT_TRUE(Sdk().IsFacebookBinded());
    ASSERT_TRUE(Idle());
    // The journal was not cleared in between, so this counts one call for acc-1 and one for acc-2.
    EXPECT_EQ(CallCount("facebookGetUserInfo"), 2u);
    EXPECT_EQ(Sdk().FbInfo(), FacebookInfo());
    EXPECT_FALSE(Preferences::HasKey("USER_INFO_FB_acc-2"));
    // Still the one call from the first fetch: a failed fetch does not run the bind callback.
    EXPECT_EQ(calls.Now().size(), 1u);
}

TEST_F(FacadeTest, AnUnreadableCachedProfileIsDeletedAndFetchedAnew) {
    InitOk();
    // The first text is no JSON at all; the second is valid JSON whose UserInfo has the wrong
    // type. Both have to take the same path: one warning, then a native fetch.
    for (const char* bad : {"not json", R"({"UserInfo": 5})"}) {
        SCOPED_TRACE(bad);
        standin::ClearJournal();
        Preferences::SetString("USER_INFO_FB_acc-3", bad);
        kovatest::Record<int> calls;
        Sdk().SetFbBindCallback([&] { calls.Add(1); });
        log.Clear();
        Sdk().GetFacebookUserInfo("acc-3");
        calls.WaitFor(1);
        ASSERT_TRUE(Idle());
        auto unreadable = LinesWith("userInfo: local data unreadable: ");
        ASSERT_EQ(unreadable.size(), 1u);
        EXPECT_TRUE(HasLine(log, LogType::Warning, unreadable[0]));
        EXPECT_EQ(CallCount("facebookGetUserInfo"), 1u);
        // The fetched profile replaces the bad text under the same key, so a later call can be
        // answered from the cache.
        EXPECT_EQ(json::parse(Preferences::GetString("USER_INFO_FB_acc-3"))["UserInfo"]["Name"], "Lantern Player");
    }
}

TEST_F(FacadeTest, BindingAnswersFixedTextsAndFetchesTheProfileOnSuccess) {
    InitOk();
    LoginAnswers login;
    // The profile fetched after a bind is cached under the open id, so a login has to set that
    // first; the key checked below ends in 200000001.
    login.Login(Sdk());
    login.users.WaitFor(1);
    ASSERT_TRUE(Idle());
    standin::ClearJournal();

    // The native message differs from the expected text on purpose: getting "Facebook Bind
    // Success" shows that the facade uses its own words and does not pass the native ones on. The
    // failure case below works the same way.
    Scenario({{"bindThird", Answer({{"code", 1}, {"msg", "native says bound"}})}});
    kovatest::Record<std::string> ok, failed;
    Sdk().BindFacebookAccount([&](const std::string& m) { ok.Add(m); }, [&](const std::string& m) { failed.Add(m); });
    EXPECT_EQ(ok.WaitFor(1), std::vector<std::string>{"Facebook Bind Success"});
    ASSERT_TRUE(Idle());
    auto binds = standin::Calls("bindThird");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0]["args"][0], 1);
    EXPECT_EQ(CallCount("facebookGetUserInfo"), 1u);
    EXPECT_TRUE(Preferences::HasKey("USER_INFO_FB_200000001"));

    Scenario({{"bindThird", Answer({{"code", 6001}, {"msg", "native says no"}})}});
    Sdk().BindFacebookAccount([&](const std::string& m) { ok.Add(m); }, [&](const std::string& m) { failed.Add(m); });
    EXPECT_EQ(failed.WaitFor(1), std::vector<std::string>{"Facebook Bind Failed"});
    ASSERT_TRUE(Idle());
    // Both binds share these records. The success record still holds the first answer alone, so
    // the failed bind reached just the failure callback.
    EXPECT_EQ(ok.Now().size(), 1u);
}

TEST_F(FacadeTest, UploadRoleInfoSendsTheRoleFactsAndOnlyLogsTheAnswer) {
    InitOk();
    Sdk().SetServerId("s-9");
    Sdk().SetRoleId("r-1");
    Sdk().SetRoleName("Hero");
    Sdk().UploadRoleInfo();
    ASSERT_TRUE(Idle());
    auto uploads = standin::Calls("uploadRole");
    ASSERT_EQ(uploads.size(), 1u);
    json args = uploads[0]["args"];
    // The callback object has no fixed value to compare, so it is cut off before the whole
    // argument list is checked.
    args.erase(args.size() - 1);  // the callback
    // The server id goes out twice, in the first two places, and the list ends with two fixed "1"
    // texts that the test never sets.
    EXPECT_EQ(args, json::array({"s-9", "s-9", "r-1", "Hero", "1", "1"}));
    EXPECT_TRUE(TickUntil([&] { return HasLine(log, LogType::Log, "Upload RoleInfo Success"); }, 5));

    // This answer has a code but no message: the code alone decides which of the two lines is
    // logged.
    Scenario({{"uploadRole", Answer({{"code", 3}})}});
    Sdk().UploadRoleInfo();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(HasLine(log, LogType::Log, "Upload RoleInfo Failed"));
}

TEST_F(FacadeTest, AccountOperationsWithoutAnAccountManagerOnlyWarn) {
    // No module configuration: the bootstrap fails and builds nothing.
    RemoveResource("ModuleConfigOverseasAndroid.json");
    auto answer = Init();
    ASSERT_EQ(answer.failures.size(), 1u);
    log.Clear();
    standin::ClearJournal();
    // With no account manager, Login calls neither of its callbacks, so game code that waits for
    // one gets no answer. The warning is the only trace, and the journal stays empty.
    LoginAnswers a;
    a.Login(Sdk());
    Sdk().UserCenter([&](const std::string&) { ADD_FAILURE(); }, [&](const std::string&) { ADD_FAILURE(); });
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.users.Now().empty());
    EXPECT_TRUE(a.failures.Now().empty());
    EXPECT_EQ(standin::Journal(), json::array());
    EXPECT_EQ(KovaWarnings(),
              (std::vector<std::string>{"[KovaSDK] Login: TesseraWrapper.AccountManager is not set",
                                        "[KovaSDK] UserCenter: TesseraWrapper.AccountManager is not set"}));
}

// ---------------------------------------------------------------- game facts

TEST_F(FacadeTest, EverySetterStoresItsFactAndLogsItsText) {
    KovaSdkManager& sdk = Sdk();
    struct Case {
        std::function<void()> call;
        std::string key;
        foundation::Value value;
        std::string line;
    };
    const Case cases[] = {
        {[&] { sdk.SetRoleName("Hero"); }, "RoleName", "Hero", "-------------SDKManager SetRoleName-----------------\nroleName:Hero"},
        {[&] { sdk.SetRoleId("r-1"); }, "RoleId", "r-1", "-------------SDKManager SetRoleId-----------------\nroleId:r-1"},
        {[&] { sdk.SetServerId("s-2"); }, "ServerId", "s-2", "-------------SDKManager SetServerId-----------------\nserverId:s-2"},
        {[&] { sdk.SetUserId("u-3"); }, "UserId", "u-3", "-------------SDKManager SetUserId-----------------\nuserId:u-3"},
        {[&] { sdk.SetGlobalUrl("https://g.test/"); }, "GlobalUrl", "https://g.test/",
         "-------------SDKManager SetGlobalUrl-----------------\nglobalUrl:https://g.test/"},
        {[&] { sdk.SetRoleCreateTime(1700000000123); }, "RoleCreateTime", std::int64_t{1700000000123},
         "-------------SDKManager SetRoleCreateTime-----------------\nroleCreateTime:1700000000123"},
        {[&] { sdk.SetPlatformId("42"); }, "PlatformId", "42", "-------------SDKManager SetPlatformId-----------------\nplatformId:42"},
    };
    // Each setter must log exactly one line, hence the clear before the call. Reading the store
    // back as a generic value compares the type as well as the content.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log.Clear();
        c.call();
        EXPECT_EQ(sdk.SdkData().Get<foundation::Value>(c.key), c.value);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(sdk.RoleName(), "Hero");
    // 1700000000123 does not fit in 32 bits, so a creation time cut to a smaller integer anywhere
    // on its way would show here.
    EXPECT_EQ(sdk.RoleCreateTime(), 1700000000123);
    // The platform id is kept in the preferences as well, under GamePlatformId, while the store
    // uses the key PlatformId. GetPlatformId falls back to this entry, as the next test shows.
    EXPECT_EQ(Preferences::GetString("GamePlatformId"), "42");
}

TEST_F(FacadeTest, GetPlatformIdNeedsTwoUnitsElseTheStoredOne) {
    KovaSdkManager& sdk = Sdk();
    struct Case {
        std::optional<std::string> stored;
        std::string platformId;
        std::string expected;
    };
    // Length counts in UTF-16 units, not in bytes or characters. "7" has one unit, so the stored
    // "42" wins, or an empty text if nothing is stored; "70" has two and is used. "é" takes two
    // bytes in UTF-8 but one unit and is refused, while "😀" is one character of two units and is
    // accepted.
    const Case cases[] = {{std::nullopt, "7", ""}, {"42", "7", "42"}, {"42", "70", "70"}, {"42", "", "42"},
                          {std::nullopt, "é", ""}, {std::nullopt, "😀", "😀"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platformId);
        // The stored id would otherwise pass from one case to the next, and the cases that expect
        // an empty result would get "42".
        Preferences::DeleteAll();
        if (c.stored) Preferences::SetString("GamePlatformId", *c.stored);
        log.Clear();
        sdk.SetGameLogicInfo("Hero", "r-1", "s-2", "u-3", 5, c.platformId);
        EXPECT_EQ(sdk.GetPlatformId(), c.expected);
        // No store entry and no preference: only the fields.
        EXPECT_EQ(Preferences::GetString("GamePlatformId", "(none)"), c.stored.value_or("(none)"));
    }
    EXPECT_FALSE(sdk.SdkData().Get<std::string>("RoleName"));
    EXPECT_FALSE(sdk.SdkData().Get<std::string>("PlatformId"));
    EXPECT_EQ(sdk.RoleId(), "r-1");
    EXPECT_EQ(sdk.RoleCreateTime(), 5);
    // Holds the last case's line alone, because the log is cleared in each pass. It also shows
    // that GetPlatformId, called after the setter, logs nothing.
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"-------------SDKManager SetGameLogicInfo-----------------\nroleName:Hero\n"
                                                    "roleId:r-1\nserverId:s-2\nuserId:u-3\nregisterTime:5\nplatformId:😀"});
}

std::vector<std::string> Keys(const foundation::Dictionary& d) { return d.Keys(); }

// The order matters: tests compare the whole key list, and the log lines follow it. Counting from
// 0, #device_model is entry 4 and GameID entry 11, which are the indexes used on the lines below.
const std::vector<std::string> kDeviceKeys = {"#distinct_id", "#device_id", "#os", "#os_version", "#device_model",
                                              "#system_language", "kova_login_way", "kova_open_id", "kova_version",
                                              "open_id", "ClientLanguage", "GameID", "ChannelID", "SubChannelID",
                                              "PushToken"};

TEST_F(FacadeTest, DeviceInfoWithoutAnalyticsHasEmptyPropertiesAndTheEngineModel) {
    // With Analytics gone the preset properties have no source, so the device info has to fill its
    // keys from elsewhere or leave them empty.
    WithoutModules({"Analytics", "Attribution"});
    auto answer = Init();
    ASSERT_EQ(answer.successes.size(), 1u) << (answer.failures.empty() ? "" : answer.failures[0]);
    log.Clear();
    auto info = Sdk().GetDeviceInfo();
    // The full key list is present even though most values are empty, so callers can look a key up
    // without testing for it first.
    EXPECT_EQ(Keys(info), kDeviceKeys);
    for (const char* key : {"#distinct_id", "#device_id", "#os", "#os_version", "#system_language", "kova_login_way",
                            "kova_open_id", "kova_version", "open_id", "SubChannelID", "PushToken"})
        EXPECT_EQ(info.Find(key)->ToString(), "") << key;
    // The value comes from the engine's device model that SetUp sets, as the log line checked
    // below also says.
    EXPECT_EQ(info.Find("#device_model")->ToString(), "Pixel Facade");
    EXPECT_EQ(info.Find("ClientLanguage")->ToString(), "en_US");
    EXPECT_EQ(info.Find("GameID")->ToString(), "qvx");
    EXPECT_EQ(info.Find("ChannelID")->ToString(), "GooglePlay");
    EXPECT_TRUE(HasLine(log, LogType::Log,
                        "No #device_model In Kova PresetProperties! Using the engine's device model: Pixel Facade"));
    EXPECT_TRUE(HasLine(log, LogType::Warning, "[KovaSDK] GetDeviceInfo: TesseraWrapper.Analytics is not set"));
    auto lines = LinesWith("[KovaSDK] DeviceInfo: ");
    // One line per key, in the order of kDeviceKeys; an empty value still gets its line, as entry
    // 0 shows.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "[KovaSDK] DeviceInfo: #distinct_id:");
    EXPECT_EQ(lines[4], "[KovaSDK] DeviceInfo: #device_model:Pixel Facade");
    EXPECT_EQ(lines[11], "[KovaSDK] DeviceInfo: GameID:qvx");
}

TEST_F(FacadeTest, DeviceInfoCarriesTheAnalyticsPropertiesAndTheMaskedPushToken) {
    InitOk();
    kovatest::Record<std::pair<std::string, std::string>> tokens;
    // Has to come before GetDeviceInfo: a successful answer stores the token, and the device info
    // reads it from there.
    Sdk().GetPushToken([&](const std::string& t, const std::string& u) { tokens.Add({t, u}); });
    auto got = tokens.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    const std::string token = "standin-push-token-0123456789abcdef";
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>{token, "200000001"}));
    EXPECT_TRUE(HasLine(log, LogType::Log, "GetPushToken Success: " + common::text::MaskAllButLast4(token)));

    // From here on the captured lines belong to GetDeviceInfo alone, so the search for the raw
    // token at the end covers what that call logs.
    log.Clear();
    auto info = Sdk().GetDeviceInfo();
    EXPECT_EQ(Keys(info), kDeviceKeys);
    // The returned dictionary carries the whole token, while the log line for the same key shows
    // it masked.
    EXPECT_EQ(info.Find("PushToken")->ToString(), token);
    EXPECT_FALSE(info.Find("#distinct_id")->ToString().empty());
    EXPECT_FALSE(info.Find("#device_model")->ToString().empty());
    EXPECT_TRUE(HasLine(log, LogType::Log, "[KovaSDK] DeviceInfo: PushToken:" + common::text::MaskAllButLast4(token)));
    for (const auto& t : log.Texts()) EXPECT_EQ(t.find(token), std::string::npos) << t;
}

TEST_F(FacadeTest, PushTokenFailuresAnswerEmptyTexts) {
    // No notification agent.
    WithoutModules({"Notification"});
    ASSERT_EQ(Init().successes.size(), 1u);
    kovatest::Record<std::pair<std::string, std::string>> tokens;
    Sdk().GetPushToken([&](const std::string& t, const std::string& u) { tokens.Add({t, u}); });
    // Read without a wait: with no notification agent the two empty texts arrive inside the call,
    // together with an error line and not a warning.
    EXPECT_EQ(tokens.Now(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    EXPECT_TRUE(HasLine(log, LogType::Error, "GetPushToken Exception: TesseraWrapper.Notification is not set"));

    // A failed native answer.
    WriteResource("ModuleConfigOverseasAndroid.json", ShippedModules().dump());
    // A second init in the same test rebuilds the agents from the restored file, so that a
    // notification agent exists and the failure can come from the native answer.
    ASSERT_EQ(Init().successes.size(), 1u);
    Scenario({{"getPushToken", Answer({{"code", 5}, {"msg", "no token yet"}})}});
    kovatest::Record<std::pair<std::string, std::string>> failed;
    Sdk().GetPushToken([&](const std::string& t, const std::string& u) { failed.Add({t, u}); });
    EXPECT_EQ(failed.WaitFor(1), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    EXPECT_TRUE(HasLine(log, LogType::Error, "GetPushToken Failed: no token yet"));
    // A failed answer must not leave an empty or stale token in the store, where GetDeviceInfo
    // would pick it up.
    EXPECT_FALSE(Sdk().SdkData().Get<std::string>("PushToken"));
}

TEST_F(FacadeTest, LanguageAndSystemQueries) {
    // GetSystemLanguage follows the activity's locale and drops the region, so "de-DE" gives "de".
    // GetClientLanguage stays en_US even while the locale is pt-BR.
    standin::SetCurrentActivityLocale("de-DE");
    EXPECT_EQ(Sdk().GetSystemLanguage(), "de");
    standin::SetCurrentActivityLocale("pt-BR");
    EXPECT_EQ(Sdk().GetSystemLanguage(), "pt");
    EXPECT_EQ(Sdk().GetClientLanguage(), "en_US");
    // The result is the space-separated word that begins with "Android": the first text gives
    // "Android", and "AndroidTV-13" is kept whole despite the double space before it. A text
    // without such a word gives an empty result.
    const std::pair<const char*, const char*> os[] = {{"Android OS 14 / API-34", "Android"},
                                                      {"Linux 6.1.0-amd64", ""},
                                                      {"Linux  AndroidTV-13 x86", "AndroidTV-13"}};
    for (const auto& [text, expected] : os) {
        engine::Device::SetOperatingSystem(text);
        EXPECT_EQ(Sdk().GetOsVersion(), expected) << text;
    }
}

// ---------------------------------------------------------------- ads

struct AdAnswers {
    kovatest::Record<std::pair<int, std::string>> events;
    // The returned function refers to this object, so the object must still exist when an event
    // arrives.
    SdkManager::AdCallback Callback() {
        return [this](std::int32_t code, const std::string& message) { events.Add({code, message}); };
    }
};

TEST_F(FacadeTest, RewardedAdPassesEveryEventInOrder) {
    InitOk();
    AdAnswers a;
    Sdk().ShowRewardAd("level_end", a.Callback());
    // One call to ShowRewardAd answers three times through the same callback, so the test waits
    // for three events and compares their order as well as their codes.
    auto events = a.events.WaitFor(3);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{
                          {7001, "AD displayed."}, {7007, "User rewarded."}, {7004, "AD hidden."}}));
    auto calls = standin::Calls("showRewardAd");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"][0], "level_end");
    // One result line is logged for each of the three events.
    EXPECT_EQ(LinesWith("ShowRewardAd ShowAdResult:").size(), 3u);

    // Here a single event arrives and nothing follows. It is passed on at once, without waiting
    // for a reward or for the ad to be hidden.
    Scenario({{"showRewardAd", Answer({{"code", 7001}, {"msg", "x"}})}});
    AdAnswers b;
    Sdk().ShowRewardAd("p", b.Callback());
    EXPECT_EQ(b.events.WaitFor(1), (std::vector<std::pair<int, std::string>>{{7001, "x"}}));
}

TEST_F(FacadeTest, InterstitialAdPassesCodesAndAnUnreadableAnswerAsTheBridgeMakesIt) {
    InitOk();
    AdAnswers a;
    Sdk().ShowInterstitialAd(a.Callback());
    EXPECT_EQ(a.events.WaitFor(2), (std::vector<std::pair<int, std::string>>{{7001, "AD displayed."}, {7004, "AD hidden."}}));
    // Interstitial events reach the callback but do not write the result line that rewarded ads
    // write.
    EXPECT_TRUE(LinesWith("ShowRewardAd ShowAdResult:").empty());

    // Written out in full because the fixture's Answer helper wraps JSON answers and has no place
    // for raw text. The text cannot be parsed, so the callback gets 6 and "Data parse error" and
    // not the result_code of 0 given here.
    Scenario({{"showInterstitialAd", {{"answers", {{{"raw", "not json"}, {"result_code", 0}, {"message", ""}}}}}}});
    AdAnswers b;
    Sdk().ShowInterstitialAd(b.Callback());
    EXPECT_EQ(b.events.WaitFor(1), (std::vector<std::pair<int, std::string>>{{6, "Data parse error"}}));
}

// An ad agent whose answers carry no status (the native bridge always gives one, so it is put in place).
class StatuslessAds : public KovaSDK::Modules::Mediation::BaseMediationAgent {
public:
    // Answers inside the call with a default result, so the test using this agent needs no wait.
    void ShowRewardedAd(const std::string&, Callback callback) override { callback(KovaSDK::Bean::Result::ShowAdResult()); }
    void ShowInterstitialAd(Callback callback) override { callback(KovaSDK::Bean::Result::ShowAdResult()); }
    void ShowRewardedInterstitialAd(Callback callback) override { callback(KovaSDK::Bean::Result::ShowAdResult()); }
};

TEST_F(FacadeTest, AnAdAnswerWithoutStatusBecomesSdkError) {
    InitOk();
    // Must follow InitOk: the init builds the configured mediation agent, and this call puts the
    // test's agent in its place.
    KovaSDK::Tessera::TesseraWrapper::SetMediation(std::make_shared<StatuslessAds>());
    AdAnswers a;
    Sdk().ShowRewardAd("p", a.Callback());
    Sdk().ShowInterstitialAd(a.Callback());
    // A missing status is turned into code -1 with the text "SdkError", so the game still gets an
    // answer and nothing reads a status that is not there.
    EXPECT_EQ(a.events.Now(), (std::vector<std::pair<int, std::string>>{{-1, "SdkError"}, {-1, "SdkError"}}));
}

TEST_F(FacadeTest, AdsWithoutMediationAgentOnlyWarn) {
    WithoutModules({"Mediation"});
    ASSERT_EQ(Init().successes.size(), 1u);
    standin::ClearJournal();
    log.Clear();
    // The callback must stay unused: without an agent the facade reports no error code to the game
    // and just logs a warning for each call.
    AdAnswers a;
    Sdk().ShowRewardAd("p", a.Callback());
    Sdk().ShowInterstitialAd(a.Callback());
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.events.Now().empty());
    EXPECT_EQ(standin::Journal(), json::array());
    EXPECT_EQ(KovaWarnings(),
              (std::vector<std::string>{"[KovaSDK] ShowRewardAd: TesseraWrapper.Mediation is not set",
                                        "[KovaSDK] ShowInterstitialAd: TesseraWrapper.Mediation is not set"}));
}

// ---------------------------------------------------------------- purchases

struct TextAnswers {
    kovatest::Record<std::string> ok, failed;
    SdkManager::TextCallback Ok() { return [this](const std::string& m) { ok.Add(m); }; }
    SdkManager::TextCallback Failed() { return [this](const std::string& m) { failed.Add(m); }; }
};

OrderInfo Order() {
    // The std::nullopt is the VIP level. The purchase test expects it to reach the native bean as
    // an empty text, not as null.
    return OrderInfo("gems.small", 99, "r-1", "Hero", "3", std::nullopt, "extra", "Small gems", "https://n.test/",
                     "s-2", "Server Two");
}

TEST_F(FacadeTest, BuyProductCopiesTheOrderAndAnswersByStatus) {
    InitOk();
    TextAnswers a;
    Sdk().BuyProduct(Order(), a.Ok(), a.Failed());
    EXPECT_EQ(a.ok.WaitFor(1), std::vector<std::string>{"Success"});
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.failed.Now().empty());
    EXPECT_EQ(CallCount("pay"), 1u);
    // The order bean's setters, in the agent's order, carry the order's fields.
    json setters = json::object();
    // Collects the first argument of each setter call under the method's name and leaves out the
    // constructor. A repeated setter would overwrite the earlier value, so this works for a
    // journal that holds one order.
    for (const auto& e : standin::Journal())
        if (e["class"] == "QDOrderInfoBean" && e["method"] != "<init>") setters[e["method"].get<std::string>()] = e["args"][0];
    EXPECT_EQ(setters["setProductID"], "gems.small");
    EXPECT_EQ(setters["setPrice"], 99);
    EXPECT_EQ(setters["setRoleId"], "r-1");
    EXPECT_EQ(setters["setRoleLevel"], "3");
    EXPECT_EQ(setters["setRoleVIP"], "");
    EXPECT_EQ(setters["setExtendInfo"], "extra");
    EXPECT_EQ(setters["setPayNotifyUrl"], "https://n.test/");
    EXPECT_EQ(setters["setServerName"], "Server Two");

    // The order is the same as before; the status in the answer alone moves the result to the
    // failure callback, with the native message unchanged.
    Scenario({{"pay", Answer({{"code", 3002}, {"msg", "card declined"}})}});
    TextAnswers b;
    Sdk().BuyProduct(Order(), b.Ok(), b.Failed());
    EXPECT_EQ(b.failed.WaitFor(1), std::vector<std::string>{"card declined"});
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(b.ok.Now().empty());
}

TEST_F(FacadeTest, ProductDetailsKeepTheAnswersOrderAndPrices) {
    InitOk();
    // The price shown to the game is the formatted text, "€0.99", taken as it is. It is not worked
    // out from the 990000 micros or the currency code.
    json offer = {{"priceAmountMicros", 990000}, {"priceCurrencyCode", "EUR"}, {"formattedPrice", "€0.99"}};
    // The order b, a, c is not alphabetical, so a facade that sorted the list would fail the
    // comparison. Product c has no offer and must still be listed, with an empty price.
    json result = json::array({
        {{"productId", "b"}, {"type", "inapp"}, {"title", "B"}, {"name", "Bee"}, {"description", "second"},
         {"oneTimePurchaseOfferDetails", offer}},
        {{"productId", "a"}, {"type", "inapp"}, {"title", "A"}, {"name", "Ay"}, {"description", "first"},
         {"oneTimePurchaseOfferDetails", {{"priceAmountMicros", 1990000}, {"priceCurrencyCode", "EUR"}, {"formattedPrice", "€1.99"}}}},
        {{"productId", "c"}, {"type", "inapp"}, {"title", "C"}, {"name", "Sea"}, {"description", "no offer"}},
    });
    Scenario({{"getInAPPSkuDetail", Answer({{"code", 1}, {"msg", "Success"}, {"result", result}})}});
    kovatest::Record<std::vector<ProductDetail>> lists;
    TextAnswers a;
    Sdk().GetProductDetails({"b", "a", "c"}, [&](const std::vector<ProductDetail>& l) { lists.Add(l); }, a.Failed());
    auto got = lists.WaitFor(1);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<ProductDetail>{{"b", "inapp", "B", "Bee", "second", "€0.99"},
                                                  {"a", "inapp", "A", "Ay", "first", "€1.99"},
                                                  {"c", "inapp", "C", "Sea", "no offer", ""}}));
    // The details come from the in-app query alone; no subscription query is made.
    EXPECT_EQ(CallCount("getSUBSSkuDetail"), 0u);
    auto calls = standin::Calls("getInAPPSkuDetail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"][0], json::array({"b", "a", "c"}));

    Scenario({{"getInAPPSkuDetail", Answer({{"code", 3005}, {"msg", "store offline"}})}});
    Sdk().GetProductDetails({"a"}, [&](const std::vector<ProductDetail>& l) { lists.Add(l); }, a.Failed());
    EXPECT_EQ(a.failed.WaitFor(1), std::vector<std::string>{"store offline"});
    ASSERT_TRUE(Idle());
    // The failed request adds no list, not even an empty one: the record still holds the first
    // answer only.
    EXPECT_EQ(lists.Now().size(), 1u);
}

TEST_F(FacadeTest, PurchasesWithoutBillingAgentAreNeverAnswered) {
    WithoutModules({"Billing"});
    ASSERT_EQ(Init().successes.size(), 1u);
    standin::ClearJournal();
    log.Clear();
    TextAnswers a;
    Sdk().BuyProduct(Order(), a.Ok(), a.Failed());
    Sdk().GetProductDetails({"a"}, [&](const std::vector<ProductDetail>&) { ADD_FAILURE(); }, a.Failed());
    // Recover takes no callback. Without a billing agent it logs a line with "null" in place of
    // the agent and makes no native call.
    Sdk().Recover();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.ok.Now().empty());
    EXPECT_TRUE(a.failed.Now().empty());
    EXPECT_EQ(standin::Journal(), json::array());
    EXPECT_TRUE(HasLine(log, LogType::Log, "Recover BaseBillingAgent:null exists:False"));
    EXPECT_TRUE(HasLine(log, LogType::Warning, "[KovaSDK] BuyProduct: TesseraWrapper.BaseBillingAgent is not set"));
}

TEST_F(FacadeTest, RecoverNamesTheBillingAgentAndCallsIt) {
    InitOk();
    Sdk().Recover();
    ASSERT_TRUE(Idle());
    auto lines = LinesWith("Recover BaseBillingAgent:");
    ASSERT_EQ(lines.size(), 1u);
    // Parts of the line are compared, so the text around the agent's name may vary. With an agent
    // the line ends its report with True, where the test above expects "null" and False.
    EXPECT_NE(lines[0].find("GoogleBillingAgent"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" exists:True"), std::string::npos) << lines[0];
    EXPECT_EQ(CallCount("recover"), 1u);
}

// ---------------------------------------------------------------- services

TEST_F(FacadeTest, QuestionnaireStartsTheFixedSurvey) {
    InitOk();
    TextAnswers a;
    Sdk().Questionnaire(a.Ok(), a.Failed());
    EXPECT_EQ(a.ok.WaitFor(1), std::vector<std::string>{"Success"});
    ASSERT_TRUE(Idle());
    auto calls = standin::Calls("questionnaire");
    ASSERT_EQ(calls.size(), 1u);
    // The caller passes no survey id; the facade supplies this fixed one.
    EXPECT_EQ(calls[0]["args"][0], "WNB8T2Q");
    EXPECT_TRUE(HasLine(log, LogType::Log, "----KovaQuestionnaire----"));
    EXPECT_TRUE(HasLine(log, LogType::Log, "----KovaQuestionnaire----result.IsSucceeded:True"));

    // The same call with a refused answer: the native message goes to the failure callback as it
    // is.
    Scenario({{"questionnaire", Answer({{"code", 7}, {"msg", "survey closed"}})}});
    TextAnswers b;
    Sdk().Questionnaire(b.Ok(), b.Failed());
    EXPECT_EQ(b.failed.WaitFor(1), std::vector<std::string>{"survey closed"});
}

TEST_F(FacadeTest, ComplaintSendsTheRoleFactsBeforeOpeningTheChat) {
    InitOk();
    LoginAnswers login;
    // The login supplies the open id, which is sent below as cf_user_id. Without it that field
    // would have no known value to compare.
    login.Login(Sdk());
    login.users.WaitFor(1);
    ASSERT_TRUE(Idle());
    // Removes the login's native calls, so that the journal holds just what Complaint causes. The
    // three role setters that follow add nothing to it.
    standin::ClearJournal();
    Sdk().SetRoleName("Hero");
    Sdk().SetServerId("s-2");
    Sdk().SetRoleId("r-1");
    Sdk().Complaint();
    ASSERT_TRUE(Idle());
    auto journal = standin::Journal();
    // Exactly two calls, and in this order: the user info has to be in place when the chat opens.
    ASSERT_EQ(journal.size(), 2u) << journal.dump();
    EXPECT_EQ(journal[0]["method"], "setCustomerServiceUserInfo");
    // A flat list in which names and values alternate, so a dropped value would shift all the
    // entries after it.
    EXPECT_EQ(journal[0]["args"][0], json::array({"cf_username", "Hero", "cf_server_id", "s-2", "cf_user_id",
                                                  "200000001", "cf_role_id", "r-1", "cf_app", "qvx"}));
    EXPECT_EQ(journal[1]["method"], "showCustomerServiceChat");
}

// ---------------------------------------------------------------- lifetime

TEST_F(FacadeTest, AnswersAfterTheComponentIsGoneAreDropped) {
    InitOk();
    // The 200 ms delay keeps the answer pending until the component has been destroyed below; with
    // the default 5 ms it could arrive first.
    Scenario({{"showRewardAd", Answer({{"code", 7001}, {"msg", "late"}}, 200)}});
    AdAnswers a;
    Sdk().ShowRewardAd("p", a.Callback());
    engine::Scenes::Reset();
    EXPECT_EQ(SdkManager::Instance(), nullptr);
    // Waits until the late answer has been delivered. Without this the empty record would prove
    // nothing, as the answer might still be on its way. Sdk() is not used after the reset, since
    // it goes through CreateInstance.
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(a.events.Now().empty());
}

}  // namespace
