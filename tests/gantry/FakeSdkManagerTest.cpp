/*
 * Checks the offline SDK facade: which log lines it writes, which callbacks it calls and with
 * what, what it stores, and how its single instance is installed and replaced. Tests of the
 * operations get the facade from the fixture, which installs it and clears the log, then compare
 * captured lines and recorded callbacks with the expected lists. Whole lists are compared in most
 * places, so an extra line or callback fails as surely as a missing one. The instance tests call
 * FakeSdkManager directly and drive scene loads and frames themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "gantry/FakeSdkManager.h"
#include "support/FrameTest.h"
#include "support/TempDir.h"

using engine::LogType;
using foundation::Dictionary;
using foundation::Value;
using Texts = std::vector<std::string>;

using testsupport::LogCapture;

namespace {

// GoogleTest builds a new fixture for each test, so the log capture and the call list never carry
// over from one test to the next.
class FakeSdkManagerTest : public testsupport::FrameTest {
protected:
    FakeSdkManagerTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        // dataDir is a member, so it exists before SetUp runs and lasts until the fixture is
        // destroyed, after the test body has finished.
        engine::App::SetPersistentDataPath(dataDir.Str());
    }

    // Installs the offline facade and returns it as callers see it; log lines so far are dropped.
    SdkManager& Facade() {
        // Must come before the dereference below: SdkManager::Instance() is null until
        // CreateInstance has run.
        FakeSdkManager::CreateInstance();
        log.Clear();
        return *SdkManager::Instance();
    }

    std::vector<std::string> Calls() { return calls; }
    // The callback writes into this fixture's list, so it must not be called after the test ends.
    // Success and failure callbacks share that list, which shows both which one ran and in what
    // order: Record("ok") called with "InitSDK" adds "ok(InitSDK)".
    SdkManager::TextCallback Record(const std::string& name) {
        return [this, name](const std::string& message) { calls.push_back(name + "(" + message + ")"); };
    }

    testsupport::TempDir dataDir{"fake-sdk"};
    LogCapture log;
    std::vector<std::string> calls;
};

// Looks at the roots of the loaded scenes only, so a child object of that name is not counted.
// Roots already destroyed but still listed are skipped.
int CountObjectsNamed(const std::string& name) {
    int count = 0;
    for (engine::Scene* scene : engine::Scenes::Loaded())
        for (const auto& root : scene->Roots())
            if (!root->IsDestroyed() && root->Name() == name) ++count;
    return count;
}

}  // namespace

TEST_F(FakeSdkManagerTest, CreateInstanceInstallsOneInstanceOnACarrierThatSurvivesSceneLoads) {
    // Holds only if no earlier test in the same process left an instance installed.
    EXPECT_EQ(SdkManager::Instance(), nullptr);
    FakeSdkManager& created = FakeSdkManager::CreateInstance();
    EXPECT_EQ(SdkManager::Instance(), &created);
    EXPECT_EQ(&FakeSdkManager::Instance(), &created);
    // A repeated CreateInstance returns the existing object instead of adding a second component.
    EXPECT_EQ(&FakeSdkManager::CreateInstance(), &created);

    engine::SceneObject& carrier = created.Owner();
    EXPECT_EQ(carrier.Name(), "_SDKManager");
    // Being in the persistent scene is what lets the carrier outlive the Single load below.
    EXPECT_TRUE(carrier.GetScene()->IsPersistent());

    engine::Scenes::RegisterBuilder("Scenes/Next", [](engine::Scene& scene) { scene.CreateObject("level"); });
    engine::Scenes::Load("Scenes/Next", engine::LoadMode::Single);
    // Frames are run so that the checks see the state after the scene change, not just after the
    // request for it.
    engine::FrameLoop::Instance().RunFrames(2);
    EXPECT_EQ(SdkManager::Instance(), &created);
    EXPECT_FALSE(created.IsDestroyed());
    EXPECT_EQ(CountObjectsNamed("_SDKManager"), 1);
}

TEST_F(FakeSdkManagerTest, ADestroyedInstanceIsNoLongerInstalledAndIsMadeAgainOnNextUse) {
    FakeSdkManager& first = FakeSdkManager::CreateInstance();
    // The reference first must not be used from here on. The facade pointer is expected to be null
    // at once, before any frame runs.
    engine::DestroyNow(&first);
    EXPECT_EQ(SdkManager::Instance(), nullptr);
    engine::FrameLoop::Instance().RunFrames(1);

    // Asking the concrete class makes a new component on demand; asking SdkManager only reports
    // what is installed. After a destroy, callers of the facade therefore get null until
    // CreateInstance runs again.
    FakeSdkManager& second = FakeSdkManager::Instance();
    EXPECT_FALSE(second.IsDestroyed());
    EXPECT_EQ(second.Owner().Name(), "_SDKManager");
    EXPECT_EQ(CountObjectsNamed("_SDKManager"), 1);  // the carrier is reused
    EXPECT_EQ(SdkManager::Instance(), nullptr);      // Instance alone installs nothing

    engine::Scenes::Reset();
    EXPECT_EQ(SdkManager::Instance(), nullptr);
    // After a scene reset, creating the instance must again end with exactly one carrier, neither
    // none nor two.
    FakeSdkManager::CreateInstance();
    EXPECT_EQ(CountObjectsNamed("_SDKManager"), 1);
}

TEST_F(FakeSdkManagerTest, OperationsThatAnswerCallOnlyTheirSuccessCallbackAtOnce) {
    SdkManager& sdk = Facade();
    sdk.InitSDK(Record("ok"), Record("fail"));
    sdk.BindFacebookAccount(Record("ok"), Record("fail"));
    sdk.Questionnaire(Record("ok"), Record("fail"));
    // No frame runs between the calls and this check, so the callbacks must have run inside the
    // calls themselves. The answer need not match the log line: binding logs its own name but
    // answers "FbName".
    EXPECT_EQ(Calls(), (Texts{"ok(InitSDK)", "ok(FbName)", "ok(Questionnaire Success)"}));
    EXPECT_EQ(log.Texts(), (Texts{"InitSDK", "FakeSDK: BindFacebookAccount", "Questionnaire"}));
    for (const auto& [type, text, stack] : log.Lines()) EXPECT_EQ(type, LogType::Log) << text;

    // Absent callbacks are skipped.
    EXPECT_NO_THROW(sdk.InitSDK(nullptr, nullptr));
    EXPECT_NO_THROW(sdk.Login(nullptr, nullptr));
    EXPECT_NO_THROW(sdk.GetPushToken(nullptr));
}

TEST_F(FakeSdkManagerTest, LoginAnswersWithTheInvalidPlaceholderUser) {
    SdkManager& sdk = Facade();
    std::vector<UserInfo> users;
    sdk.Login([&](const UserInfo& user) { users.push_back(user); }, Record("fail"));
    // ASSERT rather than EXPECT, because users[0] below would read past the end of an empty list.
    ASSERT_EQ(users.size(), 1u);
    const UserInfo& user = users[0];
    EXPECT_EQ(user.Id(), 0);
    EXPECT_EQ(user.Account(), "dev-account");
    EXPECT_EQ(user.Token(), "nul-sigma");
    EXPECT_EQ(user.DistinctID(), "dev-distinct");
    EXPECT_FALSE(user.IsValid());
    // The text form masks all but the last four characters of the token: "nul-sigma" has nine, so
    // five stars and "igma" remain.
    EXPECT_EQ(user.ToString(), "Id: 0, Account: dev-account, Token: *****igma, DistinctID: dev-distinct");
    EXPECT_EQ(Calls(), Texts{});
    EXPECT_EQ(log.Texts(), Texts{"Login"});
}

TEST_F(FakeSdkManagerTest, AdsPurchasesProductQueriesAndUserCentreNeverCallBack) {
    SdkManager& sdk = Facade();
    int adCalls = 0;
    bool detailsCalled = false;
    // Stored so that the BindFacebookAccount call below could fire it; the empty call list at the
    // end shows that binding leaves it alone.
    sdk.SetFbBindCallback([&] { calls.push_back("fbBind"); });
    sdk.ShowRewardAd("placement", [&](std::int32_t, const std::string&) { ++adCalls; });
    sdk.ShowInterstitialAd([&](std::int32_t, const std::string&) { ++adCalls; });
    sdk.BuyProduct(OrderInfo("p", 1, "r", "n", "1", "0", "", "P", "", "s", "S"), Record("ok"), Record("fail"));
    sdk.GetProductDetails({"a", "b"}, [&](const std::vector<ProductDetail>&) { detailsCalled = true; },
                          Record("fail"));
    sdk.UserCenter(Record("ok"), Record("fail"));
    sdk.Login([](const UserInfo&) {}, nullptr);
    sdk.BindFacebookAccount(nullptr, nullptr);
    // Nothing arrives later either.
    engine::FrameLoop::Instance().RunFrames(5);
    EXPECT_EQ(adCalls, 0);
    EXPECT_FALSE(detailsCalled);
    EXPECT_EQ(Calls(), Texts{});
    // The logged name is not always the method's name: UserCenter writes "OpenUserCenter".
    EXPECT_EQ(log.Texts(), (Texts{"ShowRewardAd", "ShowInterstitialAd", "BuyProduct", "GetProductDetails",
                                  "OpenUserCenter", "Login", "FakeSDK: BindFacebookAccount"}));
}

TEST_F(FakeSdkManagerTest, EachOtherOperationWritesItsOneLogLine) {
    SdkManager& sdk = Facade();
    Dictionary base{{"GameID", "jix"}, {"Level", 3}, {"Vip", true}};
    Dictionary props{{"k", "v"}};
    // Copies taken before any call, to compare with at the end, since the maps are handed to the
    // facade by reference or pointer.
    const Dictionary baseBefore = base, propsBefore = props;

    struct Case {
        std::function<void()> call;
        std::string line;
    };
    // The lines are matched to the character, including double spaces and the line break before
    // "properties:". A true value prints as "True", a price of 10 has no decimals, and null
    // properties leave nothing after the colon. The guild step line omits the third argument, and
    // an omitted role id prints as empty.
    const Case cases[] = {
        {[&] { sdk.UploadRoleInfo(); }, "UploadRoleInfo"},
        {[&] { sdk.Complaint(); }, "Complaint"},
        {[&] { sdk.Recover(); }, "Recover"},
        {[&] { sdk.TDAnalyticsInitProperties(base); },
         "[Fake][TDAnalyticsInitProperties] baseProperties = {GameID: jix, Level: 3, Vip: True}"},
        {[&] { sdk.TDAnalyticsTrack("level_up", &props); }, "[Fake][TDAnalyticsTrack] eventName = level_up"},
        {[&] { sdk.TDAnalyticsTrack("no_props"); }, "[Fake][TDAnalyticsTrack] eventName = no_props"},
        {[&] { sdk.TDTrack_ClientGuildStep(10010, "role-9", 123); },
         "[Fake][TDTrack_ClientGuildStep] roleId = role-9, stepId = 10010"},
        {[&] { sdk.TDTrack_ClientGuildStep(3); }, "[Fake][TDTrack_ClientGuildStep] roleId = , stepId = 3"},
        {[&] { sdk.AdjustTrack("purchase", "ab12"); }, "AdjustTrack eventName:purchase  eventToken:ab12"},
        {[&] { sdk.TrackRevenue("rev", "tk", 4.99, "USD", &props); },
         "TrackRevenue eventName:rev  eventToken:tk  price:4.99  currency:USD\nproperties:{k: v}"},
        {[&] { sdk.TrackRevenue("rev", "tk", 10, "EUR", nullptr); },
         "TrackRevenue eventName:rev  eventToken:tk  price:10  currency:EUR\nproperties:"},
        {[&] { sdk.SetRoleName("n"); }, "SetRoleName"},
        {[&] { sdk.SetRoleId("r"); }, "SetRoleId"},
        {[&] { sdk.SetUserId("u"); }, "SetUserId"},
        {[&] { sdk.SetServerId("s"); }, "SetServerId"},
        {[&] { sdk.SetGlobalUrl("https://global.example"); }, "SetGlobalUrl"},
        {[&] { sdk.SetRoleCreateTime(99); }, "SetRoleCreateTime"},
        {[&] { sdk.SetGameLogicInfo("n", "r", "s", "u", 99, "p"); }, "SetGameLogicInfo"},
        {[&] { sdk.SetPlatformId("p"); }, "SetPlatformId"},
        {[&] { FakeSdkManager::Instance().SetSendQuesitionCallBack([&] { calls.push_back("q"); }); },
         "SetSendQuesitionCallBack"},
        // The concrete class takes the facade's defaults too.
        {[&] { FakeSdkManager::Instance().TDAnalyticsTrack("direct"); }, "[Fake][TDAnalyticsTrack] eventName = direct"},
        {[&] { FakeSdkManager::Instance().TDTrack_ClientGuildStep(10020); },
         "[Fake][TDTrack_ClientGuildStep] roleId = , stepId = 10020"},
        {[&] { FakeSdkManager::Instance().AdjustTrack("open", "t0"); }, "AdjustTrack eventName:open  eventToken:t0"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the list compared below holds the lines of this call alone.
        log.Clear();
        c.call();
        EXPECT_EQ(log.Texts(), Texts{c.line});
        // The check above allows no second line of any type; this one adds that the single line
        // has type Log.
        EXPECT_EQ(log.Texts(LogType::Log), Texts{c.line});
    }
    // The offline facade adds nothing to the caller's maps and calls back nothing.
    EXPECT_EQ(base, baseBefore);
    EXPECT_EQ(props, propsBefore);
    EXPECT_EQ(Calls(), Texts{});
}

TEST_F(FakeSdkManagerTest, GameFactSettersStoreNothing) {
    SdkManager& sdk = Facade();
    sdk.SetPlatformId("cluster-7");
    sdk.SetGameLogicInfo("n", "r", "s", "u", 1, "cluster-8");
    sdk.SetRoleCreateTime(5);
    sdk.SetRoleId("r");
    // Two setters above were given a platform id, "cluster-7" and then "cluster-8", yet the getter
    // answers with empty text.
    EXPECT_EQ(sdk.GetPlatformId(), "");
    for (const char* key : {"PlatformId", "RoleId", "RoleCreateTime", "RoleName", "ServerId", "UserId", "GlobalUrl"})
        EXPECT_TRUE(sdk.SdkData().Get<Value>(key).IsNone()) << key;
    // Only the last line is compared, because the setters logged theirs first. It also shows that
    // reading the store in the loop above logs nothing.
    EXPECT_EQ(log.Texts().back(), "GetPlatformId");
}

TEST_F(FakeSdkManagerTest, PropertiesReadBackWhatWasWritten) {
    SdkManager& sdk = Facade();
    // The starting values are checked before any write, so the later reads can only come from the
    // setters.
    EXPECT_FALSE(sdk.IsFacebookBinded());
    EXPECT_EQ(sdk.FbInfo(), FacebookInfo());
    EXPECT_FALSE(sdk.FbBindCallback());

    sdk.SetIsFacebookBinded(true);
    FacebookInfo info;
    info.SetNickname("Nick");
    info.SetProfilePicture("https://pic.example/n.png");
    sdk.SetFbInfo(info);
    int fired = 0;
    sdk.SetFbBindCallback([&] { ++fired; });
    EXPECT_TRUE(sdk.IsFacebookBinded());
    EXPECT_EQ(sdk.FbInfo().Nickname(), "Nick");
    EXPECT_EQ(sdk.FbInfo().ProfilePicture(), "https://pic.example/n.png");
    sdk.FbBindCallback()();
    // One call in total, the one made by the test: setting the callback does not fire it.
    EXPECT_EQ(fired, 1);
    // Compares addresses: the facade and the concrete class share one store, not two equal copies.
    EXPECT_EQ(&sdk.SdkData(), &FakeSdkManager::Instance().SdkData());
    // Unlike the operations, reading and writing these properties logs nothing.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FakeSdkManagerTest, GetPushTokenStoresThePlaceholderButAnswersEmptyTexts) {
    SdkManager& sdk = Facade();
    std::vector<std::pair<std::string, std::string>> answers;
    sdk.GetPushToken([&](const std::string& token, const std::string& userId) { answers.emplace_back(token, userId); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(sdk.SdkData().Get<std::string>("PushToken"), "mock-note-value");
    EXPECT_TRUE(log.Lines().empty());

    Dictionary info = sdk.GetDeviceInfo();
    // The token stored a moment ago does not show up here: the device table reports an empty
    // PushToken whatever the store holds.
    EXPECT_EQ(info.Find("PushToken")->As<std::string>(), "");

    // A second component writes into the store of the single instance, not its own.
    auto& other = engine::Scenes::CreateObject("other").Add<FakeSdkManager>();
    // The two stores get different texts first, so the checks below can tell which one the call
    // wrote to.
    other.SdkData().Set("PushToken", "untouched");
    FakeSdkManager::Instance().SdkData().Set("PushToken", "old");
    // With no callback to answer, the token must still be stored.
    other.GetPushToken(nullptr);
    EXPECT_EQ(other.SdkData().Get<std::string>("PushToken"), "untouched");
    EXPECT_EQ(FakeSdkManager::Instance().SdkData().Get<std::string>("PushToken"), "mock-note-value");
}

TEST_F(FakeSdkManagerTest, DeviceInfoHasFifteenEntriesInOrderAndLogsEachOne) {
    // Set before the table is built; the language appears in it twice, under "#system_language"
    // and "ClientLanguage".
    engine::App::SetSystemLanguage("Japanese");
    SdkManager& sdk = Facade();
    Dictionary info = sdk.GetDeviceInfo();

    const Texts keys = {"#distinct_id", "#device_id", "#os", "#os_version", "#device_model",
                        "#system_language", "kova_login_way", "kova_open_id", "kova_version", "open_id",
                        "ClientLanguage", "GameID", "ChannelID", "SubChannelID", "PushToken"};
    // The loop below pairs keys, values and table entries by position, so a wrong count or order
    // has to stop the test here.
    ASSERT_EQ(info.Keys(), keys);
    const std::string deviceId = engine::Device::UniqueIdentifier();
    // Without this, an empty identifier would pass unnoticed, as the expected value comes from the
    // same call.
    EXPECT_FALSE(deviceId.empty());
    // Parallel to keys: entry 5 is the system language and entry 11 the game id. A new key needs
    // its value at the same position. The "#os" text is fixed, while the version and model come
    // from the engine.
    const Texts values = {"devdistinct", deviceId, "Android", engine::Device::OperatingSystem(),
                          engine::Device::Model(), "Japanese", "", "", "", "", "Japanese", "jix", "GooglePlay", "",
                          ""};
    Texts lines;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(info.At(i).second.ToString(), values[i]) << keys[i];
        // The kind is checked separately because ToString would hide a number or another kind that
        // prints the same.
        EXPECT_EQ(info.At(i).second.GetKind(), Value::Kind::Text) << keys[i];
        lines.push_back("[FakeSDK] DeviceInfo: " + keys[i] + ":" + values[i]);
    }
    // One line per entry, in table order; an empty value still gets its line, which then ends at
    // the colon.
    EXPECT_EQ(log.Texts(), lines);

    // Each call builds a new table that the caller owns.
    info.Set("GameID", "changed");
    info.Remove("#os");
    // Had the calls shared one table, the changed GameID and the missing "#os" would show up here.
    Dictionary again = sdk.GetDeviceInfo();
    EXPECT_EQ(again.Keys(), keys);
    EXPECT_EQ(again.Find("GameID")->As<std::string>(), "jix");
}
