#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FrameLoop.h"
#include "platform/jni/Java.h"
#include "platform/jni/StandIn.h"
#include "support/AnswerRecorder.h"

using namespace platform::jni;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

using testsupport::Answer;
using Answers = testsupport::AnswerRecorder;
constexpr const char* kCallback = Answers::kCallback;

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the thread that runs the test the engine's main thread, which gives the onMain
        // checks their meaning.
        engine::FrameLoop::BindMainThread();
        // Each test normally has a process of its own; when several share one, start each from a clean stand-in.
        if (Jvm::Running()) {
            // Order matters: answers still under way from the previous test must finish before the
            // scenario and journal are reset, or they could spill into this one. With no JVM
            // running there is nothing to reset, and the environment test below needs a process
            // where it has not started.
            standin::AwaitIdle(10s);
            standin::ResetScenario();
            standin::ClearJournal();
        }
    }
    // Each use calls getInstance, which is journaled too. Tests that count those entries should
    // fetch the SDK once and keep the handle.
    JavaObject Sdk() { return JavaClass("com.vaskel.kovasdk.control.KovaSDK").CallStatic<JavaObject>("getInstance"); }
    JavaObject Platform(const char* name) {
        return JavaClass("com.vaskel.kovaAd.constant.ADPlatform").GetStatic<JavaObject>(name);
    }
};

TEST_F(StandInTest, DefaultScenarioAnswersLaterOnAStandInThread) {
    Answers answers;
    Sdk().Call("login", answers.Proxy());
    // Holds because the default scenario delays the login answer. With a zero delay this check
    // would race with the answering thread.
    EXPECT_TRUE(answers.Now().empty()) << "the answer comes after a delay, not inside the call";

    auto got = answers.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].onMain);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(got[0].code, 1);
    EXPECT_EQ(got[0].msg, "Success");
    json login = got[0].Json();
    EXPECT_EQ(login["code"], 1);
    EXPECT_EQ(login["msg"], "Success");
    EXPECT_EQ(login["logintype"], 0);
    EXPECT_TRUE(login["result"]["account"].is_number_integer());
    EXPECT_TRUE(login["result"]["token"].is_string());
    EXPECT_TRUE(standin::AwaitIdle(5s));
    EXPECT_EQ(answers.Now().size(), 1u) << "a login answers once";
    EXPECT_EQ(standin::HeldCallbacks(), 0);
    EXPECT_EQ(standin::ScenarioSource(), "default");
}

TEST_F(StandInTest, JournalRecordsEachCallsArgumentsInOrder) {
    Answers answers;
    JavaObject sdk = Sdk();
    sdk.Call("uploadRole", "s1", "Server One", "r9", "Hero \xF0\x9F\x98\x80", "3", "42", answers.Proxy());
    // The vector crosses as one String[] argument, not as four separate ones, hence the nested
    // array expected below.
    sdk.Call("setCustomerServiceUserInfo", std::vector<std::string>{"cf_username", "Hero", "cf_server_id", "s1"});
    sdk.Call("getInAPPSkuDetail", std::vector<std::string>{"gem.small", "gem.big"}, answers.Proxy());
    sdk.Call("bindThird", 1, answers.Proxy());

    json upload = standin::Calls("uploadRole");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0]["class"], "KovaSDK");
    // This is Java's name for the calling thread. Calls made from a callback carry a kova-sdk-
    // name instead, so the journal tells the two apart.
    EXPECT_EQ(upload[0]["thread"], "main");
    json args = upload[0]["args"];
    ASSERT_EQ(args.size(), 7u);
    // The seventh argument is the callback, journaled as an object that names its interface, so
    // the six plain strings are compared on their own.
    EXPECT_EQ(json(std::vector<json>(args.begin(), args.begin() + 6)),
              json({"s1", "Server One", "r9", "Hero \xF0\x9F\x98\x80", "3", "42"}));
    EXPECT_EQ(args[6]["callback"], kCallback);

    json info = standin::Calls("setCustomerServiceUserInfo");
    ASSERT_EQ(info.size(), 1u);
    // The outer array is the argument list; the inner one is the single String[] argument.
    EXPECT_EQ(info[0]["args"], json::parse(R"([["cf_username", "Hero", "cf_server_id", "s1"]])"));
    EXPECT_EQ(standin::Calls("getInAPPSkuDetail")[0]["args"][0], json({"gem.small", "gem.big"}));
    EXPECT_EQ(standin::Calls("bindThird")[0]["args"][0], 1);
    // One entry, because the test fetched the SDK once and reused the handle.
    EXPECT_EQ(standin::Calls("getInstance").size(), 1u);

    standin::ClearJournal();
    EXPECT_TRUE(standin::Journal().empty());
}

// Every call of the SDK, with the argument kinds its callers pass; each call with a callback is answered at least
// once in the default scenario with an answer object carrying "code" and "msg".
TEST_F(StandInTest, EveryCallIsTakenWithItsArgumentListAndAnswered) {
    JavaObject sdk = Sdk();
    JavaClass ad("com.vaskel.kovaAd.KovaAD");
    JavaObject activity = JavaClass("engine.bridge.Player").GetStatic<JavaObject>("currentActivity");
    // An empty optional still has a string type, so it can pass a Java null where the method
    // expects a String. The journal checks at the end see it as JSON null.
    const std::optional<std::string> noText;
    // Recorders live behind unique_ptr so that they stay at the same address when the vector grows
    // while their proxies are already in Java's hands.
    std::vector<std::pair<std::string, std::unique_ptr<Answers>>> asked;
    // Makes a fresh recorder for each call and files it under the method name, so a missing answer
    // can be traced to the call that lacked it.
    auto cb = [&](const std::string& method) {
        asked.emplace_back(method, std::make_unique<Answers>());
        return asked.back().second->Proxy();
    };
    // Builds a new bean for each payment call, so the three calls share no state. The setters in
    // the loop all take a string; the price takes an int and is set apart.
    auto order = [] {
        JavaObject bean("com.vaskel.kovasdk.bean.QDOrderInfoBean");
        bean.Call("setProductID", "gem");
        bean.Call("setOldPurchaseID", std::optional<std::string>{});
        bean.Call("setPrice", 99);
        for (const char* setter : {"setExtendInfo", "setServerId", "setServerName", "setRoleId", "setRoleName",
                                   "setRoleVIP", "setRoleLevel", "setIsSubscription", "setPayNotifyUrl",
                                   "setProductName"})
            bean.Call(setter, "");
        return bean;
    };

    sdk.Call("init", activity, "app", "key", "https://127.0.0.1/", true, cb("init"));
    for (const char* m : {"login", "reLogin", "logout", "deleteAccount", "getBindList", "showUserInfo",
                          "facebookGetUserInfo", "getPushToken"})
        sdk.Call(m, cb(m));
    sdk.Call("explicitLogin", "https://127.0.0.1/terms", "https://127.0.0.1/privacy", cb("explicitLogin"));
    sdk.Call("switchAccount", "https://127.0.0.1/terms", "https://127.0.0.1/privacy", cb("switchAccount"));
    sdk.Call("bindThird", 1, cb("bindThird"));
    // Answers twice over: a string returned at once, checked here, and a later callback checked
    // with the rest.
    EXPECT_FALSE(sdk.Call<std::string>("getAvatar", 6, cb("getAvatar")).empty());
    // The null is the fourth argument, found again at args[3] in the journal check below.
    sdk.Call("uploadRole", "s", "s", "r", noText, "1", "1", cb("uploadRole"));
    for (const char* m : {"pay", "alipay", "wxpay"}) sdk.Call(m, order(), cb(m));
    // Takes no callback, so it is not added to asked; only its empty argument list in the journal
    // is checked.
    sdk.Call("recover");
    sdk.Call("getInAPPSkuDetail", std::vector<std::string>{"gem"}, cb("getInAPPSkuDetail"));
    // An empty vector must still cross as a String[] of length zero, the same case the journal
    // shows as [[]] for setCustomerServiceUserInfo.
    sdk.Call("getSUBSSkuDetail", std::vector<std::string>{}, cb("getSUBSSkuDetail"));
    sdk.Call("questionnaire", "WNB8T2Q", cb("questionnaire"));
    sdk.Call("setCustomerServiceUserInfo", std::vector<std::string>{});
    sdk.Call("showCustomerServiceChat");
    sdk.Call("showCustomerServiceFAQs");
    JavaClass platforms("com.vaskel.kovaAd.constant.ADPlatform");
    ad.CallStatic("showRewardAd", noText, platforms.GetStatic<JavaObject>("APPLOVIN"), cb("showRewardAd"));
    ad.CallStatic("showInterstitialAd", platforms.GetStatic<JavaObject>("ADMOB"), cb("showInterstitialAd"));
    ad.CallStatic("showRewardedInterstitialAd", platforms.GetStatic<JavaObject>("ADMOB"),
                  cb("showRewardedInterstitialAd"));

    // Once nothing is pending, Now() below is complete and needs no waiting for each call.
    ASSERT_TRUE(standin::AwaitIdle(10s));
    for (auto& [method, answers] : asked) {
        auto got = answers->Now();
        ASSERT_FALSE(got.empty()) << method << " was not answered";
        // Looks at every answer, since an ad call gives several and each must carry both members.
        for (const auto& a : got) {
            json j = a.Json();
            EXPECT_TRUE(j["code"].is_number_integer()) << method << ": " << a.text;
            EXPECT_TRUE(j["msg"].is_string()) << method << ": " << a.text;
        }
    }
    EXPECT_TRUE(standin::Calls("uploadRole").at(0)["args"][3].is_null());
    EXPECT_EQ(standin::Calls("setCustomerServiceUserInfo").at(0)["args"], json::parse("[[]]"));
    EXPECT_TRUE(standin::Calls("showRewardAd").at(0)["args"][0].is_null());
    EXPECT_EQ(standin::Calls("recover").at(0)["args"], json::array());
    EXPECT_TRUE(standin::DeliveryErrors().empty()) << standin::DeliveryErrors().dump();
}

// An answer's callback calls the SDK again (a login asking for the bind list), on the answering thread, with a
// proxy that first crosses to Java there.
TEST_F(StandInTest, CallbackCallsTheSdkAgainFromTheAnsweringThread) {
    // Declared before login, whose hook refers to it, so it is destroyed after login.
    Answers bindList;
    JavaObject sdk = Sdk();
    // The SDK handle is captured by copy, so the hook owns one to use on the answering thread.
    // bindList.Proxy() is also called there, which makes that thread the first to take this proxy
    // into Java.
    Answers login([&bindList, sdk](int) { sdk.Call("getBindList", bindList.Proxy()); });
    sdk.Call("login", login.Proxy());

    auto got = bindList.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].onMain);
    EXPECT_EQ(got[0].Json()["bindList"], json::array({0}));
    json call = standin::Calls("getBindList").at(0);
    // The nested call is journaled under the answering thread's name, which proves it was made
    // inside the callback and not from the test's thread.
    EXPECT_EQ(std::string(call["thread"]).rfind("kova-sdk-", 0), 0u) << call.dump();
    ASSERT_TRUE(standin::AwaitIdle(5s));
    EXPECT_TRUE(standin::DeliveryErrors().empty()) << standin::DeliveryErrors().dump();
}

TEST_F(StandInTest, OrderBeanSettersAreJournaledInCallOrderAndTheBeanTravelsWithThePayCall) {
    Answers answers;
    JavaObject bean("com.vaskel.kovasdk.bean.QDOrderInfoBean");
    bean.Call("setProductID", "gem.small");
    bean.Call("setOldPurchaseID", std::optional<std::string>{});
    bean.Call("setPrice", 199);
    bean.Call("setIsSubscription", "0");
    Sdk().Call("pay", bean, answers.Proxy());

    std::vector<std::string> methods;
    // The journal holds calls of all classes in one sequence, so the bean's entries are picked out
    // by class; their relative order stays as called. The constructor appears as <init>.
    for (auto& e : standin::Journal())
        if (e["class"] == "QDOrderInfoBean") methods.push_back(e["method"]);
    EXPECT_EQ(methods, (std::vector<std::string>{"<init>", "setProductID", "setOldPurchaseID", "setPrice",
                                                 "setIsSubscription"}));
    // A name may be qualified with its class, which keeps the bean's setters apart from methods of
    // the same name elsewhere.
    EXPECT_TRUE(standin::Calls("QDOrderInfoBean.setOldPurchaseID")[0]["args"][0].is_null());
    EXPECT_EQ(standin::Calls("QDOrderInfoBean.setPrice")[0]["args"][0], 199);

    json order = standin::Calls("pay")[0]["args"][0];
    EXPECT_EQ(order["bean"], "QDOrderInfoBean");
    // The object member identifies the Java instance, so equality shows that the bean given to pay
    // is the one the setters changed, not merely one with equal contents.
    EXPECT_EQ(order["object"], standin::Calls("QDOrderInfoBean.setPrice")[0]["object"]);
    EXPECT_EQ(order["productID"], "gem.small");
    EXPECT_TRUE(order["oldPurchaseID"].is_null());
    EXPECT_EQ(order["price"], 199);
    EXPECT_EQ(answers.WaitFor(1).at(0).Json()["code"], 1);
}

TEST_F(StandInTest, AdRequestAnswersOncePerAdEventInOrder) {
    Answers answers;
    JavaClass ad("com.vaskel.kovaAd.KovaAD");
    ad.CallStatic("showRewardAd", "placement-1", Platform("ADMOB"), answers.Proxy());

    auto got = answers.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    std::vector<int> codes;
    for (auto& a : got) codes.push_back(a.Json()["code"]);
    // Comparing whole vectors checks the order as well as the values.
    EXPECT_EQ(codes, (std::vector<int>{7001, 7007, 7004}));
    std::string uuid = got[0].Json()["uuid"];
    // The usual text form of a UUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    for (auto& a : got) {
        json j = a.Json();
        // One id is shared by all events of a request, so a caller can group them. The second
        // request below must get a different one.
        EXPECT_EQ(j["uuid"], uuid);
        EXPECT_EQ(j["type"], "Reward");
        EXPECT_EQ(j["platform"], "ADMOB");
        EXPECT_EQ(j["ad"]["placement"], "placement-1");
        EXPECT_FALSE(a.onMain);
    }
    json call = standin::Calls("showRewardAd").at(0);
    EXPECT_EQ(call["class"], "KovaAD");
    // The platform constant is journaled by its name, so no Java handle is needed to compare it.
    EXPECT_EQ(call["args"][1], "ADMOB");

    Answers interstitial;
    ad.CallStatic("showInterstitialAd", Platform("APPLOVIN"), interstitial.Proxy());
    auto shown = interstitial.WaitFor(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Json()["platform"], "APPLOVIN");
    EXPECT_NE(shown[0].Json()["uuid"], uuid);
}

TEST_F(StandInTest, ScenarioDecidesAnswersSilenceReturnsAndErrors) {
    // Covers one behaviour per method: no answer at all, an answer that is not JSON, an immediate
    // return value, an exception, and a sequence that changes from call to call. Methods not
    // listed keep their default answers.
    standin::LoadScenario(json::parse(R"({
      "methods": {
        "login": {"no_answer": true},
        "logout": {"answers": [{"delay_ms": 5, "raw": "not json", "result_code": 77, "message": "m"}]},
        "getAvatar": {"returns": "avatar-of-${arg0}", "answers": []},
        "pay": {"throws": "billing unavailable"},
        "bindThird": {"sequence": [
          {"answers": [{"delay_ms": 1, "answer": {"code": 2, "msg": "User cancel"}}]},
          {"answers": [{"delay_ms": 1, "answer": {"code": 1}}]}]}
      }})"));
    JavaObject sdk = Sdk();
    Answers login, logout, avatar, pay;
    Answers bind[3];  // one callback per call: answers of different calls may arrive in either order
    sdk.Call("login", login.Proxy());
    sdk.Call("logout", logout.Proxy());
    // ${arg0} is replaced by the call's first argument, so 6 gives "avatar-of-6". The empty
    // answers list means the callback never fires.
    EXPECT_EQ(sdk.Call<std::string>("getAvatar", 6, avatar.Proxy()), "avatar-of-6");
    try {
        // The exception leaves the Java method at the call itself, so it arrives here
        // synchronously and the pay callback stays unused.
        sdk.Call("pay", JavaObject("com.vaskel.kovasdk.bean.QDOrderInfoBean"), pay.Proxy());
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalStateException");
        EXPECT_EQ(e.JavaMessage(), "billing unavailable");
    }
    // Three calls against a sequence of two steps: the first takes code 2, the second code 1, and
    // the third repeats the last step, giving 2, 1, 1.
    for (auto& b : bind) sdk.Call("bindThird", 1, b.Proxy());

    // The silent cases can only be judged once nothing is pending; before that, an empty recorder
    // might just be early.
    ASSERT_TRUE(standin::AwaitIdle(5s));
    EXPECT_TRUE(login.Now().empty());
    ASSERT_EQ(logout.Now().size(), 1u);
    // A raw answer goes through as plain text, while result_code and message fill the callback's
    // separate code and msg arguments. Do not call Json() on this one.
    EXPECT_EQ(logout.Now()[0].text, "not json");
    EXPECT_EQ(logout.Now()[0].code, 77);
    EXPECT_EQ(logout.Now()[0].msg, "m");
    EXPECT_TRUE(avatar.Now().empty());
    EXPECT_TRUE(pay.Now().empty());
    EXPECT_EQ(standin::Calls("pay").size(), 1u) << "a refused call is still journaled";
    std::vector<int> codes;
    for (auto& b : bind) codes.push_back(b.WaitFor(1).at(0).Json()["code"]);
    EXPECT_EQ(codes, (std::vector<int>{2, 1, 1})) << "calls past the sequence repeat its last step";

    // Methods the scenario leaves out answer as in the default.
    Answers push;
    sdk.Call("getPushToken", push.Proxy());
    EXPECT_TRUE(push.WaitFor(1).at(0).Json()["token"].is_string());

    // With inheritance off, a method the scenario does not list is still accepted but gives no
    // answer.
    standin::LoadScenario(json::parse(R"({"inherit_default": false, "methods": {}})"));
    Answers silent;
    sdk.Call("getPushToken", silent.Proxy());
    ASSERT_TRUE(standin::AwaitIdle(5s));
    EXPECT_TRUE(silent.Now().empty());

    // Brings the default back, shown by login answering again after two scenarios that kept it
    // silent.
    standin::ResetScenario();
    Answers again;
    sdk.Call("login", again.Proxy());
    EXPECT_EQ(again.WaitFor(1).size(), 1u);
}

TEST_F(StandInTest, MalformedScenariosAreRejectedWithTheirReason) {
    // Each scenario has one mistake, and reason is only a fragment of the expected message, so
    // wording around it may change without breaking the test.
    struct Case {
        const char* scenario;
        const char* reason;
    } cases[] = {
        {R"({"methods": {"login": {"answer": []}}})", "method login: unknown member \"answer\""},
        {R"({"methods": {"login": {"answers": [{"delay_ms": -1, "answer": {}}]}}})", "\"delay_ms\" must be a number >= 0"},
        {R"({"methods": {"login": {"answers": [{"delay_ms": 1}]}}})", "give exactly one of \"answer\" and \"raw\""},
        {R"({"methods": {"login": {"sequence": []}}})", "\"sequence\" must be a non-empty array"},
        {R"({"method": {}})", "unknown member \"method\""},
    };
    for (const auto& c : cases) {
        try {
            standin::LoadScenario(json::parse(c.scenario));
            // Not fatal, so the remaining cases still run after one is wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.scenario;
        } catch (const JavaException& e) {
            EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalArgumentException");
            EXPECT_NE(e.JavaMessage().find(c.reason), std::string::npos) << e.JavaMessage();
        }
    }
    // A scenario is checked before it replaces the current one, so five rejections in a row leave
    // the default in force.
    EXPECT_EQ(standin::ScenarioSource(), "default") << "a rejected scenario leaves the current one";
}

TEST_F(StandInTest, ScenarioFileNamedByTheEnvironmentIsLoadedAtStart) {
    if (Jvm::Running()) GTEST_SKIP() << "needs a process whose JVM has not started yet";
    // The process id keeps test processes that run at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("lantern-scenario-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Java opens it.
    std::ofstream(path) << R"({"methods": {"getPushToken": {"answers": [{"delay_ms": 1,
        "answer": {"code": 1, "token": "from-file", "user_id": "u"}}]}}})";
    ::setenv("LANTERN_KOVA_SCENARIO", path.c_str(), 1);  // read when the stand-in's classes load

    Answers push;
    Sdk().Call("getPushToken", push.Proxy());
    auto got = push.WaitFor(1);
    // By now the answer has come and the scenario has been read. Removing the file before the
    // fatal check means a failure there does not leave it behind.
    std::filesystem::remove(path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Json()["token"], "from-file");
    EXPECT_EQ(standin::ScenarioSource(), path.string());
}

TEST_F(StandInTest, GeneratedAnswersEchoTheRequest) {
    JavaObject sdk = Sdk();
    Answers products, survey;
    sdk.Call("getInAPPSkuDetail", std::vector<std::string>{"gem.small", "gem.big"}, products.Proxy());
    sdk.Call("questionnaire", "WNB8T2Q", survey.Proxy());

    json result = products.WaitFor(1).at(0).Json()["result"];
    // One product per requested id, in request order; the size is fatal because both entries are
    // indexed below.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]["productId"], "gem.small");
    EXPECT_EQ(result[1]["productId"], "gem.big");
    EXPECT_EQ(result[0]["oneTimePurchaseOfferDetails"]["priceAmountMicros"], 990000);
    // Agrees with the micros above: 990000 / 1,000,000 = 0.99. The second product has another
    // price, so mixing up the two would show.
    EXPECT_EQ(result[0]["oneTimePurchaseOfferDetails"]["formattedPrice"], "$0.99");
    EXPECT_EQ(result[1]["oneTimePurchaseOfferDetails"]["formattedPrice"], "$1.99");
    EXPECT_EQ(survey.WaitFor(1).at(0).Json()["survey_code"], "WNB8T2Q");
}

TEST_F(StandInTest, CallbackFailureIsReportedToTheStandInAndLaterAnswersStillCome) {
    Answers answers([](int index) {
        // The hook gets the answer's index from zero, so with three ad events only the middle one
        // fails.
        if (index == 1) throw std::runtime_error("parse failed");
    });
    JavaClass("com.vaskel.kovaAd.KovaAD").CallStatic("showRewardAd", "p", Platform("ADMOB"), answers.Proxy());
    // All three count, the failed one included, so one callback's exception neither loses its
    // answer nor stops the next.
    EXPECT_EQ(answers.WaitFor(3).size(), 3u);
    ASSERT_TRUE(standin::AwaitIdle(5s));
    json errors = standin::DeliveryErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["method"], "KovaAD.showRewardAd");
    EXPECT_EQ(errors[0]["error"], "engine.bridge.NativeCallbackException: parse failed");
    EXPECT_EQ(std::string(errors[0]["thread"]).rfind("kova-sdk-", 0), 0u);
}

TEST_F(StandInTest, PlayerHoldsTheCurrentActivityWithItsLocale) {
    JavaClass player("engine.bridge.Player");
    standin::SetCurrentActivityLocale("de-DE");
    // Fetched after the locale is set, so the test does not depend on whether setting it replaces
    // the activity object.
    JavaObject activity = player.GetStatic<JavaObject>("currentActivity");
    // Two method calls and then a field: locale is a public field of the configuration, so it is
    // read with Get, not Call.
    JavaObject locale =
        activity.Call<JavaObject>("getResources").Call<JavaObject>("getConfiguration").Get<JavaObject>("locale");
    EXPECT_EQ(locale.Call<std::string>("getLanguage"), "de");

    Answers init;
    Sdk().Call("init", activity, "TQW3RKPL7XVD", "key", "https://127.0.0.1/", true, init.Proxy());
    EXPECT_EQ(init.WaitFor(1).at(0).Json()["code"], 1);
    json args = standin::Calls("init").at(0)["args"];
    // The activity is journaled as an object showing its locale tag, so a test can tell which
    // activity was passed without holding a Java handle.
    EXPECT_EQ(args[0]["activity"], "de-DE");
    EXPECT_EQ(args[1], "TQW3RKPL7XVD");
    // The flag stays a JSON boolean, not a string or a number, like the argument it records.
    EXPECT_EQ(args[4], true);
}

}  // namespace
