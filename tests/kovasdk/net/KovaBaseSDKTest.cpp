#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Preferences.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/base/KovaBaseSDK.h"
#include "kovasdk/core/base/Listener.h"
#include "platform/analytics/AnalyticsClient.h"
#include "AccountTest.h"
#include "support/LogCapture.h"

using namespace KovaSDK::Core::Runtime::Base;
using accounttest::AccountTest;
using accounttest::Json;
using KovaSDK::Core::Runtime::Config::SDKConfig;

namespace {

class KovaBaseSDKTest : public AccountTest {
protected:
    Callback Record() {
        return [this](Json j) { answers_.push_back(std::move(j)); };
    }
    bool WaitAnswers(std::size_t n = 1) {
        return TickUntil([&] { return answers_.size() >= n; });
    }
    // Init against the test server and wait for its answer.
    void InitOk() {
        KovaBaseSDK::GetInstance().Init("app01", "k3y-test", server_.Url("/account/"), Record());
        ASSERT_TRUE(WaitAnswers());
        ASSERT_EQ(answers_.back()["code"], 1) << answers_.back();
        answers_.clear();
        account_->ClearRequests();
    }
    static std::string Pref(const char* key) { return engine::Preferences::GetString(key, "<none>"); }

    std::vector<Json> answers_;
};

}  // namespace

TEST_F(KovaBaseSDKTest, EntryPointsBeforeInitAnswerNotInit) {
    KovaBaseSDK::GetInstance().Login(Record());
    KovaBaseSDK::GetInstance().Logout(Record());
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(answers_[0], Json({{"code", 9}, {"msg", "SDK not init"}}));
    EXPECT_EQ(answers_[1], Json({{"code", 9}, {"msg", "SDK not init."}}));
    EXPECT_TRUE(static_cast<bool>(Listener::GetInstance().GetLoginListener()));
    Settle(3);
    EXPECT_TRUE(account_->Requests().empty());
}

TEST_F(KovaBaseSDKTest, InitAnswersTheGameInformationAndStartsTheTracker) {
    testsupport::LogCapture log;
    account_->SetGameInfo({{"name", "g"}});
    KovaBaseSDK::GetInstance().Init("app01", "k3y-test", server_.Url("/account/"), Record());
    EXPECT_EQ(SDKConfig::appId, "app01");
    ASSERT_TRUE(WaitAnswers());
    EXPECT_EQ(answers_[0], Json({{"name", "g"}, {"code", 1}}));
    EXPECT_TRUE(KovaBaseSDK::isInit());
    EXPECT_TRUE(log.Has(engine::LogType::Log, "kovabasesdk success"));
    EXPECT_TRUE(platform::analytics::AnalyticsClient::HasInstance(SDKConfig::THINKING_APPID()));
    for (const auto& text : log.Texts()) EXPECT_EQ(text.find("k3y-test"), std::string::npos) << text;
}

TEST_F(KovaBaseSDKTest, InitWithoutResultAnswersCode1) {
    Fault("game/info", {{"raw", R"({"error_no":0})"}, {"times", 1}});
    KovaBaseSDK::GetInstance().Init("app01", "k3y-test", server_.Url("/account/"), Record());
    ASSERT_TRUE(WaitAnswers());
    EXPECT_EQ(answers_[0], Json({{"code", 1}}));
}

TEST_F(KovaBaseSDKTest, AFailedInitKeepsLoginRefused) {
    testsupport::LogCapture log;
    Fault("game/info", {{"error_no", 10015}});
    KovaBaseSDK::GetInstance().Init("app01", "k3y-test", server_.Url("/account/"), Record());
    ASSERT_TRUE(WaitAnswers());
    EXPECT_EQ(answers_[0]["code"], 1001);
    EXPECT_EQ(answers_[0]["backend_code"], 10015);
    EXPECT_TRUE(log.Has(engine::LogType::Log, "Something wrong happens."));
    EXPECT_FALSE(KovaBaseSDK::isInit());
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(answers_[1], Json({{"code", 9}, {"msg", "SDK not init"}}));
}

TEST_F(KovaBaseSDKTest, FreshInstallRegistersThenLogsIn) {
    InitOk();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    Settle(5);
    ASSERT_EQ(answers_.size(), 1u);
    const Json& answer = answers_[0];
    EXPECT_EQ(answer["code"], 1);
    EXPECT_EQ(answer["error_no"], 0);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/register", "user/login"}));
    const std::string account = answer["result"]["account"];
    EXPECT_EQ(account_->Requests()[1].fields["account"], account) << "the login sends the registered account";
    EXPECT_EQ(Pref("account"), account);
    EXPECT_EQ(Pref("id"), std::to_string(answer["result"]["id"].get<long long>()));
    EXPECT_TRUE(KovaBaseSDK::isLogin());
    EXPECT_FALSE(SDKConfig::SkipAd);

    // Stored values survive a reload of the preference file: each write was saved.
    engine::Preferences::Reload();
    EXPECT_EQ(Pref("account"), account);

    // A second login goes straight to user/login.
    account_->ClearRequests();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/login"}));
}

TEST_F(KovaBaseSDKTest, SkipAdFollowsTheLoginAnswer) {
    InitOk();
    account_->SetSkipAd(true);
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    EXPECT_TRUE(SDKConfig::SkipAd);
    const std::string account = Pref("account");
    Fault("user/login", {{"raw", R"({"error_no":0,"result":{"account":"a2","id":5}})"}, {"times", 1}});
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_FALSE(SDKConfig::SkipAd) << "an answer without skip_ad";
    EXPECT_EQ(Pref("account"), "a2");
    EXPECT_EQ(Pref("id"), "5");
}

TEST_F(KovaBaseSDKTest, LogoutClearsTheAccountAndTheNextLoginRegistersAgain) {
    InitOk();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    const std::string first = Pref("account");
    KovaBaseSDK::GetInstance().Logout(Record());
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(answers_[1], Json({{"code", 1}, {"msg", "success"}}));
    EXPECT_EQ(Pref("id"), "");
    EXPECT_EQ(Pref("account"), "");
    EXPECT_FALSE(KovaBaseSDK::isLogin());
    engine::Preferences::Reload();
    EXPECT_EQ(Pref("id"), "");

    account_->ClearRequests();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers(3));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/register", "user/login"}));
    EXPECT_NE(Pref("account"), first);
}

TEST_F(KovaBaseSDKTest, Error1006OnceLogsInAgainWithANewAccount) {
    InitOk();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    const std::string first = Pref("account");
    answers_.clear();
    account_->ClearRequests();

    Fault("user/login", {{"error_no", 1006}, {"times", 1}});
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    Settle(10);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0]["code"], 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/login", "user/register", "user/login"}));
    EXPECT_NE(Pref("account"), first);
    EXPECT_EQ(Pref("account"), answers_[0]["result"]["account"]);
}

TEST_F(KovaBaseSDKTest, Error1006OnRegistrationRegistersAgain) {
    InitOk();
    Fault("user/register", {{"error_no", 1006}, {"times", 1}});
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    Settle(10);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0]["code"], 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/register", "user/register", "user/login"}));
    EXPECT_EQ(account_->Requests()[0].errorNo, 1006);
}

TEST_F(KovaBaseSDKTest, Error1006AlwaysEndsAfterThreeRounds) {
    InitOk();
    Fault("user/login", {{"error_no", 1006}});
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    Settle(20);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0]["code"], 10);
    EXPECT_EQ(answers_[0]["backend_code"], 1006);
    EXPECT_EQ(answers_[0]["net"], "login");
    const std::vector<std::string> round = {"user/register", "user/login"};
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(Paths(), expected);

    // The bound counts rounds in a row: the next Login gets its three rounds again.
    account_->ClearRequests();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_EQ(Paths().size(), 7u) << "login, then three rounds of register and login";
}

TEST_F(KovaBaseSDKTest, RegistrationsWithoutAnIdEndInRegisterFail) {
    InitOk();
    Fault("user/register", {{"raw", R"({"error_no":0,"result":{"id":"","account":"ghost"}})"}});
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    Settle(10);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], Json({{"code", 2002}, {"msg", "Register fail"}}));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"user/register", "user/register", "user/register"}));

    for (const char* raw : {R"({"error_no":0})", R"({"error_no":0,"result":{"account":"a"}})"}) {
        SCOPED_TRACE(raw);
        answers_.clear();
        account_->ClearRequests();
        engine::Preferences::SetString("account", "");
        Fault("user/register", {{"raw", raw}});
        KovaBaseSDK::GetInstance().Login(Record());
        ASSERT_TRUE(WaitAnswers());
        Settle(5);
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0], Json({{"code", 2002}, {"msg", "Register fail"}}));
        EXPECT_EQ(Paths().size(), 1u);
        EXPECT_EQ(Pref("id"), "");
        EXPECT_EQ(Pref("account"), "");
    }
}

TEST_F(KovaBaseSDKTest, ALoginAnswerWithoutItsFieldsIsADataParseError) {
    InitOk();
    KovaBaseSDK::GetInstance().Login(Record());
    ASSERT_TRUE(WaitAnswers());
    const std::string account = Pref("account"), id = Pref("id");
    KovaBaseSDK::GetInstance().Logout(nullptr);
    engine::Preferences::SetString("account", account);
    engine::Preferences::SetString("id", id);
    for (const char* raw : {R"({"error_no":0})", R"({"error_no":0,"result":{"id":3}})",
                            R"({"error_no":0,"result":{"account":"x"}})", R"({"error_no":0,"result":"x"})"}) {
        SCOPED_TRACE(raw);
        answers_.clear();
        Fault("user/login", {{"raw", raw}, {"times", 1}});
        KovaBaseSDK::GetInstance().Login(Record());
        ASSERT_TRUE(WaitAnswers());
        EXPECT_EQ(answers_[0], Json({{"code", 6}, {"msg", "Data parse error"}}));
        EXPECT_EQ(Pref("account"), account);
        EXPECT_EQ(Pref("id"), id);
        EXPECT_FALSE(KovaBaseSDK::isLogin());
    }
}

TEST(ListenerTest, AnswersAndSlots) {
    std::vector<Json> got;
    Callback record = [&](Json j) { got.push_back(std::move(j)); };
    Listener::Success(record, nullptr);
    Listener::Cancel(record, Json{{"msg", "m"}, {"code", 7}});
    Listener::Fail(record, nullptr);
    Listener::Fail(record, Json{{"code", 5}});
    Listener::Success(nullptr, Json::object());
    Listener::Fail(nullptr, Json::object());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], Json({{"code", 1}}));
    EXPECT_EQ(got[1], Json({{"msg", "m"}, {"code", 2}}));
    EXPECT_EQ(got[2], Json::object());
    EXPECT_EQ(got[3], Json({{"code", 5}}));

    auto& l = Listener::GetInstance();
    l.SetPayListener(record);
    l.SetRealNameListener(record);
    EXPECT_TRUE(static_cast<bool>(l.GetPayListener()));
    EXPECT_TRUE(static_cast<bool>(l.GetRealNameListener()));
    EXPECT_FALSE(static_cast<bool>(l.GetTimeLimitListener()));
    EXPECT_FALSE(static_cast<bool>(l.GetPayLimitListener()));
}
