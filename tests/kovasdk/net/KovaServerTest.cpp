#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Error.h"
#include "engine/Preferences.h"
#include "kovasdk/core/Records.h"
#include "kovasdk/core/SystemUtil.h"
#include "kovasdk/core/net/KovaServer.h"
#include "kovasdk/core/net/NetConfig.h"
#include "kovasdk/models/BillingModel.h"
#include "AccountTest.h"
#include "support/LogCapture.h"

using namespace KovaSDK::Core::Runtime::Net;
using accounttest::AccountTest;
using accounttest::Json;
using KovaSDK::Bean::Role;
using KovaSDK::Core::Runtime::Config::SDKConfig;
using KovaSDK::Models::BillingModel;

namespace {

BillingModel Order() {
    BillingModel o;
    o.SetProductId("gem_60");
    o.SetProductName("60 gems");
    o.SetPrice(600);
    o.SetPayNotifyUrl("https://game.example/notify");
    o.SetExtendInfo("ext-1");
    o.SetServerId("s1");
    o.SetServerName("Server One");
    o.SetRoleId("r9");
    o.SetRoleName("Hero");
    o.SetRoleVIP("2");
    o.SetRoleLevel("31");
    return o;
}

Role ARole() {
    Role r;
    r.SetServerID("s1");
    r.SetServerName("Server One");
    r.SetRoleID("r9");
    r.SetRoleName("Hero");
    r.SetVip("2");
    r.SetLevel("31");
    return r;
}

class KovaServerTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        engine::Preferences::SetString("account", "acc-1");
        engine::Preferences::SetString("id", "77");
        engine::Preferences::SetString("dev_id", "device-1");
    }
};

}  // namespace

TEST_F(KovaServerTest, EveryOperationSendsItsFieldsAndIsAccepted) {
    // The server checks the field names of each path; the values are checked here.
    const BillingModel order = Order();
    const Role role = ARole();
    struct Row {
        const char* path;
        std::function<void()> call;
        Json values;  // fields and values expected on the wire
        bool codeAdded;
    };
    const Row rows[] = {
        {"game/info", [&] { KovaServer::gameInfo(Ok(), Fail()); }, {{"appid", "app01"}, {"lang", "1"}}, false},
        {"user/register",
         [&] { KovaServer::register_(Ok(), Fail()); },
         {{"device", "device-1"},
          {"force_renew", "false"},
          {"lang", "1"},
          {"mobile_info", ""},
          {"platform", "Android"}},
         true},
        {"role/save",
         [&] { KovaServer::UploadRole(&role, Ok(), Fail()); },
         {{"user_id", "77"},
          {"server_id", "s1"},
          {"server_name", "Server One"},
          {"role_id", "r9"},
          {"role_name", "Hero"},
          {"vip", "2"},
          {"level", "31"}},
         true},
        {"minigame/user/third-login",
         [&] { KovaServer::wxLogin("wx-code", Ok(), Fail()); },
         {{"type", "9"}, {"code", "wx-code"}, {"sdk_version", "3.0.18"}},
         false},
        {"minigame/user/third-login", [&] { KovaServer::ttLogin("tt-code", Ok(), Fail()); }, {{"type", "12"}}, false},
        {"minigame/user/third-login", [&] { KovaServer::ksLogin("ks-code", Ok(), Fail()); }, {{"type", "13"}}, false},
        {"minigame/order/wechat-exchange",
         [&] { KovaServer::WeChatVirtualBilling(&order, "coin", Ok(), Fail()); },
         {{"env", "0"},
          {"price", "600"},
          {"pay_type", "coin"},
          {"product_name", "60 gems"},
          {"extend", "ext-1"},
          {"pay_notify_url", "https://game.example/notify"},
          {"user_id", "77"}},
         false},
        {"minigame/order/douyin-exchange",
         [&] { KovaServer::DouYinVirtualBilling(&order, "dy", Ok(), Fail()); },
         {{"env", "0"}, {"price", "600"}, {"pay_type", "dy"}},
         false},
        {"order/mockpay-exchange",
         [&] { KovaServer::devPay(&order, Ok(), Fail()); },
         {{"price", "600"}, {"platform", "Android"}, {"lang", "1"}, {"product_id", "gem_60"}},
         true},
        {"anti-addiction/identity-check",
         [&] { KovaServer::realName("110101199003077777", "Li Lei", Ok(), Fail()); },
         {{"account", "acc-1"}, {"id_no", "110101199003077777"}, {"name", "Li Lei"}, {"region", "cn"}},
         true},
        {"anti-addiction/playable", [&] { KovaServer::getRemaingTime(Ok(), Fail()); }, {{"account", "acc-1"}}, true},
        {"anti-addiction/pay-limit", [&] { KovaServer::payLimit(Ok(), Fail()); }, {{"account", "acc-1"}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        reports_.clear();
        account_->ClearRequests();
        row.call();
        ASSERT_TRUE(WaitReports());
        ASSERT_EQ(reports_[0].kind, "ok") << reports_[0].json;
        auto seen = account_->Requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].path, row.path);
        EXPECT_TRUE(seen[0].signOk);
        EXPECT_EQ(seen[0].errorNo, 0);
        EXPECT_EQ(seen[0].fields["appid"], "app01");
        for (auto it = row.values.begin(); it != row.values.end(); ++it)
            EXPECT_EQ(seen[0].fields[it.key()], *it) << it.key();
        if (std::string(row.path) != "game/info") {
            EXPECT_EQ(reports_[0].json.contains("code"), row.codeAdded);
        }
    }
}

TEST_F(KovaServerTest, LoginWithoutAStoredAccountSendsTheEmptyText) {
    engine::Preferences::DeleteKey("account");
    KovaServer::login(Ok(), Fail());
    ASSERT_TRUE(WaitReports());
    EXPECT_EQ(account_->Requests().at(0).fields["account"], "");
    EXPECT_EQ(reports_[0].kind, "fail");
    EXPECT_EQ(reports_[0].code, 2);
}

TEST_F(KovaServerTest, ServerErrorsCarryCodeBackendCodeAndNet) {
    testsupport::LogCapture log;
    KovaServer::login(Ok(), Fail());  // "acc-1" is unknown to the server
    ASSERT_TRUE(WaitReports());
    EXPECT_EQ(reports_[0].kind, "fail");
    EXPECT_EQ(reports_[0].code, 2);
    EXPECT_EQ(reports_[0].json["code"], 10);
    EXPECT_EQ(reports_[0].json["backend_code"], 2);
    EXPECT_EQ(reports_[0].json["net"], "login");

    Fault("game/info", {{"error_no", 10015}});
    KovaServer::gameInfo(Ok(), Fail());
    ASSERT_TRUE(WaitReports(2));
    EXPECT_EQ(reports_[1].code, 10015);
    EXPECT_EQ(reports_[1].json["code"], 1001);
    EXPECT_EQ(reports_[1].json["backend_code"], 10015);
    EXPECT_EQ(reports_[1].json["net"], "info");
    EXPECT_TRUE(log.Has(engine::LogType::Log, "init post success fail"));

    Fault("game/info", {{"error_no", 8}});
    KovaServer::gameInfo(Ok(), Fail());
    ASSERT_TRUE(WaitReports(3));
    EXPECT_EQ(reports_[2].code, 8);
    EXPECT_EQ(reports_[2].json["code"], 10);

    Fault("anti-addiction/identity-check", {{"raw", R"({"error_no":"31","msg":"id mismatch"})"}});
    KovaServer::realName("x", "y", Ok(), Fail());
    ASSERT_TRUE(WaitReports(4));
    EXPECT_EQ(reports_[3].code, 31) << "an integral numeric text counts";
    EXPECT_EQ(reports_[3].json["net"], "identity-check");
    EXPECT_EQ(reports_[3].json["msg"], "id mismatch");
}

TEST_F(KovaServerTest, GameInfoCopiesTheAdSettingsAndAnswersTheResult) {
    testsupport::LogCapture log;
    account_->SetGameInfo({{"name", "g"}, {"wechatAdConfig", {{"rewarded_ad_id", "r1"}, {"extra", 5}}}});
    KovaServer::gameInfo(Ok(), Fail());
    ASSERT_TRUE(WaitReports());
    EXPECT_EQ(reports_[0].kind, "ok");
    EXPECT_EQ(reports_[0].json, Json({{"name", "g"}, {"wechatAdConfig", {{"rewarded_ad_id", "r1"}, {"extra", 5}}}}));
    EXPECT_EQ(SDKConfig::WechatAdConfig.ToJson(),
              Json({{"rewarded_ad_id", "r1"}, {"interstitial_ad_id", ""}, {"multiton", false}, {"extra", 5}}));
    EXPECT_EQ(SDKConfig::DouYinAdConfig.Size(), 6u);
    EXPECT_TRUE(log.Has(engine::LogType::Log, "init post success"));

    Fault("game/info", {{"raw", R"({"error_no":0})"}});
    KovaServer::gameInfo(Ok(), Fail());
    ASSERT_TRUE(WaitReports(2));
    EXPECT_EQ(reports_[1].kind, "ok");
    EXPECT_TRUE(reports_[1].json.is_null());
}

TEST_F(KovaServerTest, HostileAnswersAreParseFailures) {
    const auto wechatBefore = SDKConfig::WechatAdConfig.ToJson();
    const auto douyinBefore = SDKConfig::DouYinAdConfig.ToJson();
    struct Row {
        const char* path;
        std::string raw;
        std::string msg;
    };
    const Row rows[] = {
        {"anti-addiction/playable", "", "resp is empty."},
        {"anti-addiction/playable", "not json", "resp is empty."},
        {"anti-addiction/playable", "[1]", "resp is empty."},
        {"anti-addiction/playable", "{}", "resp error_no is not an integer."},
        {"anti-addiction/playable", R"({"error_no":"x"})", "resp error_no is not an integer."},
        {"anti-addiction/playable", R"({"error_no":1.5})", "resp error_no is not an integer."},
        {"anti-addiction/playable", R"({"error_no":" 3"})", "resp error_no is not an integer."},
        {"anti-addiction/playable", R"({"error_no":null})", "resp error_no is not an integer."},
        // Copying or printing such an answer would recurse past the stack.
        {"anti-addiction/playable",
         R"({"error_no":0,"result":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
         "resp is nested too deeply."},
        {"anti-addiction/playable", R"({"error_no":0,"a":)" + std::string(64, '[') + std::string(64, ']') + "}",
         "resp is nested too deeply."},
        {"game/info", R"({"error_no":0,"result":[]})", "resp result is not an object."},
        {"game/info", R"({"error_no":0,"result":{"wechatAdConfig":3}})", "resp wechatAdConfig is not an object."},
        {"game/info", R"({"error_no":0,"result":{"wechatAdConfig":{"multiton":true},"douyinAdConfig":"x"}})",
         "resp douyinAdConfig is not an object."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        reports_.clear();
        Fault(row.path, {{"raw", row.raw}, {"times", 1}});
        if (std::string(row.path) == "game/info")
            KovaServer::gameInfo(Ok(), Fail());
        else
            KovaServer::getRemaingTime(Ok(), Fail());
        ASSERT_TRUE(WaitReports());
        EXPECT_EQ(reports_[0].kind, "fail");
        EXPECT_EQ(reports_[0].code, 6);
        EXPECT_EQ(reports_[0].json, Json({{"code", 6}, {"msg", row.msg}}));
    }
    EXPECT_EQ(SDKConfig::WechatAdConfig.ToJson(), wechatBefore);
    EXPECT_EQ(SDKConfig::DouYinAdConfig.ToJson(), douyinBefore);
}

TEST_F(KovaServerTest, NestingUpToTheLimitAndBracketsInTextsAreAccepted) {
    const std::size_t depth = KovaServer::kMaxAnswerDepth - 1;  // the answer's own object is one level
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const std::string inText = std::string(1000, '[') + R"(\"{{)";
    const std::string raw = R"({"error_no":0,"a":)" + nested + R"(,"t":")" + inText + R"("})";
    Fault("anti-addiction/playable", {{"raw", raw}, {"times", 1}});
    KovaServer::getRemaingTime(Ok(), Fail());
    ASSERT_TRUE(WaitReports());
    ASSERT_EQ(reports_[0].kind, "ok") << reports_[0].json.dump();
    EXPECT_EQ(reports_[0].json["t"], inText.substr(0, 1000) + "\"{{");
}

TEST_F(KovaServerTest, MiniGameSuccessIsLoggedMaskedAndPassedUnchanged) {
    testsupport::LogCapture log;
    KovaServer::wxLogin("abcdef123456", Ok(), Fail());
    ASSERT_TRUE(WaitReports());
    ASSERT_EQ(reports_[0].kind, "ok");
    const Json answer = reports_[0].json;
    EXPECT_FALSE(answer.contains("code"));
    const std::string token = answer["result"]["token"];
    auto mask = [](const std::string& t) { return std::string(t.size() - 4, '*') + t.substr(t.size() - 4); };
    const std::string line =
        "kova server success json : " +
        Json({{"error_no", 0},
              {"result",
               {{"id", answer["result"]["id"]}, {"account", mask("mg9-abcdef123456")}, {"token", mask(token)}}}})
            .dump();
    EXPECT_EQ(answer["result"]["account"], "mg9-abcdef123456");
    EXPECT_TRUE(log.Has(engine::LogType::Log, line)) << line;
    for (const auto& text : log.Texts()) EXPECT_EQ(text.find(token), std::string::npos) << text;
}

TEST_F(KovaServerTest, TransportFailuresReachOnFailureWith3) {
    testsupport::LogCapture log;
    Fault("game/info", {{"status", 503}});
    KovaServer::gameInfo(Ok(), Fail());
    ASSERT_TRUE(WaitReports());
    EXPECT_EQ(reports_[0].code, 3);
    EXPECT_EQ(reports_[0].json,
              Json({{"code", 3}, {"msg", "error code: 503error msg: HTTP/1.1 503 Service Unavailable"}}));
    EXPECT_TRUE(log.Has(engine::LogType::Log, "init post fail"));
}

TEST_F(KovaServerTest, MissingRecordsAndAddressesThrowBeforeSending) {
    EXPECT_THROW(KovaServer::UploadRole(nullptr, Ok(), Fail()), foundation::ArgumentMissingError);
    EXPECT_THROW(KovaServer::devPay(nullptr, Ok(), Fail()), foundation::ArgumentMissingError);
    EXPECT_THROW(KovaServer::WeChatVirtualBilling(nullptr, "t", Ok(), Fail()), foundation::ArgumentMissingError);
    EXPECT_THROW(KovaServer::DouYinVirtualBilling(nullptr, "t", Ok(), Fail()), foundation::ArgumentMissingError);
    Settle(3);
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(account_->Requests().empty());
}

TEST(KovaServerAddress, UnsetBaseUrlThrowsAndDoesNotSpoilTheTable) {
    SDKConfig::baseUrl.reset();
    try {
        KovaServer::payLimit(nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const foundation::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "account server address is not absolute: anti-addiction/pay-limit");
    }
    SDKConfig::baseUrl = "http://127.0.0.1:1/account/";
    EXPECT_EQ(NetConfig::PayLimitUrl(), "http://127.0.0.1:1/account/anti-addiction/pay-limit");
}
