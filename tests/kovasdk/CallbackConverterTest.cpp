#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "KovaTestSupport.h"
#include "support/LogCapture.h"
#include "engine/FrameLoop.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/core/Results.h"
#include "platform/jni/StandIn.h"

using namespace KovaSDK::Bean::Result;
using namespace KovaSDK::Bean::Listener;
using KovaSDK::NativeSdk;
using KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult;
using namespace platform::jni;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

std::string JavaThreadName() {
    // Run inside a callback, this gives the Java name of the thread that delivered the answer.
    return JavaClass("java.lang.Thread").CallStatic<JavaObject>("currentThread").Call<std::string>("getName");
}

template <class T>
struct Got {
    T result;
    std::string thread;
};

class CallbackConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        standin::ResetScenario();
        standin::ClearJournal();
    }
    void TearDown() override { EXPECT_TRUE(standin::AwaitIdle(10s)); }
    // Calls onResult through the proxy's Java object, as the native side does.
    static void Answer(CommonCallback& cb, int code, const std::string& msg, const std::optional<std::string>& text) {
        cb.JavaInstance().Call("onResult", code, msg, text);
    }
};

}  // namespace

TEST_F(CallbackConverterTest, AnswerObjectDecidesTheResultNotTheLeadingArguments) {
    kovatest::Record<BasicResult> got;
    auto cb = CallbackConverter::Register<BasicResult>([&](const BasicResult& r) { got.Add(r); });
    // The leading arguments contradict the JSON on purpose: 0 goes with code 1 and must succeed,
    // then 1 goes with code 2 and must not.
    Answer(*cb, 0, "anything", R"({"code": 1, "msg": "ok"})");
    Answer(*cb, 1, "Success", R"({"code": 2})");
    // No waiting is needed, because onResult was called from this thread and has returned.
    auto results = got.Now();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Status()->Code(), 1);
    EXPECT_EQ(results[0].Status()->Message(), "ok");
    EXPECT_TRUE(results[0].IsSucceeded());
    EXPECT_EQ(results[1].Status()->Code(), 2);
    EXPECT_EQ(results[1].Status()->Message(), "User cancel");
    EXPECT_FALSE(results[1].IsSucceeded());
}

TEST_F(CallbackConverterTest, OneProxyAnsweredThreeTimesOnAStandInThreadInOrder) {
    kovatest::Record<Got<ShowAdResult>> got;
    auto cb = CallbackConverter::Register<ShowAdResult>(
        [&](const ShowAdResult& r) { got.Add({r, JavaThreadName()}); });
    JavaClass(NativeSdk::kKovaADClass)
        .CallStatic(NativeSdk::kShowRewardAd, "level_end", NativeSdk::AdPlatform(NativeSdk::kADMOB), cb);
    // The answers arrive on another thread, so the test waits for three results before it looks at
    // them.
    auto results = got.WaitFor(3);
    ASSERT_TRUE(standin::AwaitIdle(10s));
    ASSERT_EQ(results.size(), 3u);
    const int codes[] = {7001, 7007, 7004};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].result.Status()->Code(), codes[i]);
        // For an ad result these three codes count as success, although none of them is 1.
        EXPECT_TRUE(results[i].result.IsSucceeded());
        EXPECT_EQ(results[i].result.Platform(), "ADMOB");
        ASSERT_TRUE(results[i].result.ADResult.has_value());
        EXPECT_EQ(results[i].result.ADResult->placement, "level_end");
        EXPECT_EQ(results[i].thread.rfind("kova-sdk-", 0), 0u) << results[i].thread;
    }
    // The first and last answers carry the same id because they belong to one call.
    EXPECT_EQ(results[0].result.Uuid(), results[2].result.Uuid()) << "answers of one request";
    auto calls = standin::Calls(NativeSdk::kShowRewardAd);
    ASSERT_EQ(calls.size(), 1u);
    // The journal shows how the arguments reached Java: the platform by its name and the proxy by
    // the callback class it stands for.
    EXPECT_EQ(calls[0]["args"], json::parse(R"(["level_end", "ADMOB", {"callback": "com.vaskel.kovasdk.callback.QDCommonCallback"}])"));
}

TEST_F(CallbackConverterTest, AnswerThatCannotBeReadIsAnsweredAsParseErrorAndTheProxyGoesOn) {
    // The first three answers fail in different ways: text that is not JSON, an account that
    // cannot be read, and an array instead of an object. The fourth is good and shows that the
    // proxy still works after three failures; its numeric account 77 arrives as the text "77".
    standin::LoadScenario(json::parse(R"({"methods": {"login": {"answers": [
        {"raw": "not json"},
        {"answer": {"code": 1, "logintype": 0, "result": {"token": "SECRET-TOKEN-1", "account": "twelve"}}},
        {"raw": "[1, 2]"},
        {"answer": {"code": 1, "logintype": 1, "result": {"id": 3, "account": 77, "token": "t"}}}]}}})"));
    testsupport::LogCapture log;
    kovatest::Record<LoginResult> got;
    auto cb = CallbackConverter::Register<LoginResult>([&](const LoginResult& r) { got.Add(r); });
    NativeSdk::Instance().Call(NativeSdk::kLogin, cb);
    auto results = got.WaitFor(4);
    ASSERT_TRUE(standin::AwaitIdle(10s));
    ASSERT_EQ(results.size(), 4u);
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].Status()->Code(), 6);
        EXPECT_EQ(results[i].Status()->Message(), "Data parse error");
        EXPECT_FALSE(results[i].IsSucceeded());
        EXPECT_FALSE(results[i].LoginType().has_value()) << "members at their defaults";
        // In the second answer the token itself is readable and comes before the bad account. The
        // result must still not be half filled, so it goes back to defaults.
        EXPECT_FALSE(results[i].Token().has_value());
    }
    EXPECT_TRUE(results[3].IsSucceeded());
    EXPECT_EQ(results[3].Account(), "77");
    EXPECT_EQ(results[3].LoginType(), "Facebook");

    auto errors = log.Texts(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("CallbackConverter: LoginResult answer not read: not JSON at byte ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("CallbackConverter: LoginResult answer not read: \"result.account\"", 0), 0u)
        << errors[1];
    EXPECT_EQ(errors[2], "CallbackConverter: LoginResult answer not read: not an object");
    // The token of the failed answer must not leak into a log line of any level.
    for (const auto& line : log.Texts()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_TRUE(standin::DeliveryErrors().empty()) << standin::DeliveryErrors().dump();
}

TEST_F(CallbackConverterTest, AbsentTextIsAParseErrorNamingNoText) {
    testsupport::LogCapture log;
    kovatest::Record<GetPushTokenResult> got;
    auto cb = CallbackConverter::Register<GetPushTokenResult>([&](const GetPushTokenResult& r) { got.Add(r); });
    // The leading 1 and "Success" do not help: without a text there is nothing to parse, and the
    // result is code 6.
    Answer(*cb, 1, "Success", std::nullopt);
    ASSERT_EQ(got.Now().size(), 1u);
    EXPECT_EQ(got.Now()[0].Status()->Code(), 6);
    EXPECT_EQ(log.Texts(engine::LogType::Error),
              std::vector<std::string>{"CallbackConverter: GetPushTokenResult answer not read: no text"});
}

TEST_F(CallbackConverterTest, FailureOfTheCallerCallbackLeavesOnResultTowardJava) {
    standin::LoadScenario(json::parse(R"({"methods": {"getPushToken": {"answers": [
        {"answer": {"code": 1, "token": "a"}}, {"answer": {"code": 1, "token": "b"}}]}}})"));
    kovatest::Record<std::string> got;
    auto cb = CallbackConverter::Register<GetPushTokenResult>([&](const GetPushTokenResult& r) {
        // Recorded before the throw, so "a" appears in the list even though its callback fails.
        got.Add(*r.Token);
        if (r.Token == "a") throw foundation::InvalidOperationError("game callback broke");
    });
    NativeSdk::Instance().Call(NativeSdk::kGetPushToken, cb);
    // Waiting here ensures that both deliveries, and the error of the first one, are complete
    // before they are checked.
    ASSERT_TRUE(standin::AwaitIdle(10s));
    EXPECT_EQ(got.Now(), (std::vector<std::string>{"a", "b"}));
    auto errors = standin::DeliveryErrors();
    // One error for two answers: the exception went back to the caller of onResult, and the second
    // answer was still delivered.
    ASSERT_EQ(errors.size(), 1u) << errors.dump();
    EXPECT_EQ(errors[0]["method"], "KovaSDK.getPushToken");
    EXPECT_NE(errors[0]["error"].get<std::string>().find("game callback broke"), std::string::npos) << errors.dump();
}

TEST_F(CallbackConverterTest, NoProxyOutlivesTheStandInAndAJavaGc) {
    {
        kovatest::Record<int> got;
        auto cb = CallbackConverter::Register<LoginResult>([&](const LoginResult& r) { got.Add(r.ID()); });
        NativeSdk::Instance().Call(NativeSdk::kLogin, cb);
        NativeSdk::Instance().Call(NativeSdk::kReLogin, cb);
        EXPECT_EQ(got.WaitFor(2).size(), 2u);
        // The callback captures got, so nothing may still be on its way when this block ends.
        ASSERT_TRUE(standin::AwaitIdle(10s));
    }
    EXPECT_EQ(standin::HeldCallbacks(), 0);
    JavaClass system("java.lang.System");
    EXPECT_TRUE(kovatest::Eventually([&] {
        // System.gc is a request and cleanup may come later, so it is repeated on every poll until
        // the count is zero. The count covers all live proxies, including any left over from
        // earlier tests.
        system.CallStatic("gc");
        return JavaProxy::LiveCount() == 0;
    })) << JavaProxy::LiveCount() << " proxies alive";
}

TEST_F(CallbackConverterTest, RegisterNeedsACallback) {
    // A missing callback is refused at registration, where the caller can see it, and not at the
    // first answer.
    EXPECT_THROW(CallbackConverter::Register<BasicResult>(nullptr), foundation::ArgumentMissingError);
    EXPECT_THROW(CallbackConverter::GetIntPtr<BasicResult>(nullptr), foundation::ArgumentMissingError);
    EXPECT_THROW(CommonListener::Register(nullptr), foundation::ArgumentMissingError);
}

TEST_F(CallbackConverterTest, GetIntPtrGivesANativeCallablePointer) {
    testsupport::LogCapture log;
    kovatest::Record<BasicResult> got;
    std::intptr_t pointer = CallbackConverter::GetIntPtr<BasicResult>([&](const BasicResult& r) { got.Add(r); });
    ASSERT_NE(pointer, 0);
    // The integer carries a plain function address; the cast must use the same signature that
    // native code calls it with.
    auto call = reinterpret_cast<CommonListener::CommonDelegate>(pointer);
    call(0, "x", R"({"code": 2, "msg": "later"})");
    // A null message is accepted, and "nope" is not JSON, so the callback gets code 6 and one
    // error line is written.
    call(0, nullptr, "nope");
    auto results = got.Now();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Status()->Code(), 2);
    EXPECT_EQ(results[0].Status()->Message(), "later");
    EXPECT_EQ(results[1].Status()->Code(), 6);

    std::intptr_t failing = CommonListener::Register(
        [](std::int32_t, const std::string&, const std::optional<std::string>&) { throw std::runtime_error("boom"); });
    // The exception must not leave through the native function pointer; it is caught and logged
    // instead.
    reinterpret_cast<CommonListener::CommonDelegate>(failing)(1, "m", "{}");
    auto errors = log.Texts(engine::LogType::Error);
    // The first error comes from the "nope" answer above and the second from the throwing
    // callback.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("CommonListener: callback failed: ", 0), 0u) << errors[1];
    EXPECT_NE(errors[1].find("boom"), std::string::npos);
}

TEST(QDDynamicSuperPropertiesHandler, AnswersThroughItsJavaInstance) {
    auto handler = std::make_shared<QDDynamicSuperPropertiesHandler>();
    JavaObject instance = handler->JavaInstance();
    EXPECT_TRUE(instance.IsInstanceOf("com.vaskel.kovasdk.callback.QDDynamicSuperPropertiesHandler"));
    EXPECT_EQ(instance.Call<std::optional<std::string>>("getDynamicSuperProperties"), std::nullopt)
        << "Java null while no function is set";
    int calls = 0;
    // The function runs anew for each Java call and its result is not kept, which the rising level
    // 1, 2 shows.
    handler->setCallback([&] { return R"({"level": )" + std::to_string(++calls) + "}"; });
    EXPECT_EQ(instance.Call<std::optional<std::string>>("getDynamicSuperProperties"), R"({"level": 1})");
    EXPECT_EQ(instance.Call<std::optional<std::string>>("getDynamicSuperProperties"), R"({"level": 2})");
}

TEST(NativeSdk, InstanceAndCurrentActivity) {
    // This test does not use the fixture, so it clears the journal itself before counting calls.
    standin::ClearJournal();
    JavaObject sdk = NativeSdk::Instance();
    EXPECT_EQ(sdk.ClassName(), NativeSdk::kKovaSDKClass);
    EXPECT_TRUE(sdk.IsSameObject(NativeSdk::Instance()));
    // Both Instance() calls asked Java again, yet they received the same object.
    EXPECT_EQ(standin::Calls(NativeSdk::kGetInstance).size(), 2u);
    EXPECT_EQ(NativeSdk::CurrentActivity().ClassName(), "android.app.Activity");
    EXPECT_EQ(NativeSdk::AdPlatform(NativeSdk::kAPPLOVIN).ToString(), "APPLOVIN");
}
