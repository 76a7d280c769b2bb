#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/Digest.h"
#include "common/Error.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "kovasdk/core/net/CoroutineManager.h"
#include "kovasdk/core/net/NetConfig.h"
#include "kovasdk/core/net/NetUtil.h"
#include "AccountTest.h"
#include "support/LogCapture.h"
#include "support/Net.h"

using namespace KovaSDK::Core::Runtime::Net;
using accounttest::AccountTest;
using accounttest::Json;
using KovaSDK::Core::Runtime::Config::SDKConfig;

namespace {

Json Decoded(const std::string& body) { return Json::parse(common::Base64Decode(body)); }

class NetUtilTest : public AccountTest {
protected:
    // Posts the bean and waits for its one report: {"ok": body} or {"fail": failure}.
    Json PostAndWait(const NetBean& bean) {
        std::vector<Json> got;
        NetUtil::Post(
            bean,
            [&](const std::string& body) {
                got.push_back(Json{{"ok", body}});
            },
            [&](Json failure) {
                got.push_back(Json{{"fail", failure}});
            });
        EXPECT_TRUE(TickUntil([&] { return !got.empty(); }));
        Settle(5);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? Json() : got.front();
    }
};

}  // namespace

TEST(NetUtilSigning, GameInfoOfTheProtocolExample) {
    SDKConfig::appId = "app01";
    SDKConfig::secretKey = "k3y-test";
    Json kvs{{"appid", "app01"}, {"lang", "1"}};
    const std::string body = NetUtil::GetRequestParamString(kvs);
    EXPECT_EQ(
        body,
        "eyJhcHBpZCI6ImFwcDAxIiwibGFuZyI6IjEiLCJwbGF0Zm9ybSI6IkFuZHJvaWQiLCJzZGtfdmVyc2lvbiI6IjMuMC4xOCIsInNpZ24iOiJi"
        "MTZhNjJmY2VjMzFkZWFiZWI5OWY0MjIzY2I0NmZkMSJ9");
    EXPECT_EQ(Decoded(body)["sign"], "b16a62fcec31deabeb99f4223cb46fd1");
    // The two fields the transport sets are written into the caller's object too.
    EXPECT_EQ(kvs["platform"], "Android");
    EXPECT_EQ(kvs["sdk_version"], "3.0.18");
}

TEST(NetUtilSigning, Table) {
    struct Row {
        const char* name;
        std::function<void(NetBean&)> fill;
        std::optional<std::string> key;
        std::string signedText;  // what the MD5 is taken of
        std::string wire;        // the decoded body without "sign"
    };
    const std::string tail = "platformAndroidsdk_version3.0.18";
    const Row rows[] = {
        {"a repeated key is signed once, with the later value",
         [](NetBean& b) { b.Add("appid", "a").Add("appid", "b"); }, "k", "appidb" + tail + "k",
         R"({"appid":"b","platform":"Android","sdk_version":"3.0.18")"},
        {"platform windows travels as Android", [](NetBean& b) { b.Add("appid", "a").Add("platform", "windows"); }, "k",
         "appida" + tail + "k", R"({"appid":"a","platform":"Android","sdk_version":"3.0.18")"},
        {"trailing blanks of the last field are not signed but sent",
         [](NetBean& b) { b.Add("appid", "a").Add("vip", "3 \t "); }, "k", "appida" + tail + "vip3k",
         R"({"appid":"a","platform":"Android","sdk_version":"3.0.18","vip":"3 \t ")"},
        {"unicode white space at the end is trimmed too", [](NetBean& b) { b.Add("vip", "7\u3000\u00a0"); }, "k",
         tail + "vip7k",
         R"({"platform":"Android","sdk_version":"3.0.18","vip":"7)"
         "\u3000\u00a0"
         R"(")"},
        {"null text, integer 0 and true",
         [](NetBean& b) { b.Add("a_null", std::optional<std::string>()).Add("b_zero", 0).Add("c_true", true); }, "k",
         "a_nullb_zero0c_trueTrue" + tail + "k",
         R"({"a_null":"","b_zero":"0","c_true":"True","platform":"Android","sdk_version":"3.0.18")"},
        {"false", [](NetBean& b) { b.Add("flag", false); }, "k", "flagFalse" + tail + "k",
         R"({"flag":"False","platform":"Android","sdk_version":"3.0.18")"},
        {"non-ASCII is signed and sent as UTF-8, not escaped", [](NetBean& b) { b.Add("role_name", "勇者😀"); }, "k",
         "platformAndroidrole_name勇者😀sdk_version3.0.18k",
         R"({"platform":"Android","role_name":"勇者😀","sdk_version":"3.0.18")"},
        {"keys sort by UTF-16 code units (U+FF5E after U+1F600's surrogates)",
         [](NetBean& b) { b.Add("\uff5e", "1").Add("\U0001F600", "2").Add("Z", "3"); }, "k",
         "Z3" + tail + "\U0001F6002\uff5e1k",
         R"({"Z":"3","platform":"Android","sdk_version":"3.0.18","😀":"2","～":"1")"},
        {"no key: the signature covers the fields alone", [](NetBean& b) { b.Add("appid", "a"); }, std::nullopt,
         "appida" + tail, R"({"appid":"a","platform":"Android","sdk_version":"3.0.18")"},
        {"an escaped quote and a control character", [](NetBean& b) { b.Add("extend", "a\"b\n"); }, "k",
         "extenda\"b\n" + tail + "k", R"({"extend":"a\"b\n","platform":"Android","sdk_version":"3.0.18")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SDKConfig::secretKey = row.key;
        NetBean bean("http://127.0.0.1/x");
        row.fill(bean);
        const std::string body = NetUtil::GetRequestParamString(bean.Kvs());
        ASSERT_FALSE(body.empty());
        const std::string json = common::Base64Decode(body);
        EXPECT_EQ(json, row.wire + R"(,"sign":")" + common::Md5Hex(row.signedText) + "\"}");
    }
}

TEST(NetUtilSigning, FailuresGiveTheEmptyBody) {
    SDKConfig::secretKey = "k";
    Json invalidUtf8{{"name", std::string("ab\xff")}};
    EXPECT_EQ(NetUtil::GetRequestParamString(invalidUtf8), "");
    Json nested{{"name", Json{{"x", 1}}}};
    EXPECT_EQ(NetUtil::GetRequestParamString(nested), "");
    Json fraction{{"price", 1.5}};
    EXPECT_EQ(NetUtil::GetRequestParamString(fraction), "");
    Json null;
    EXPECT_EQ(NetUtil::GetRequestParamString(null), "");
    EXPECT_TRUE(null.is_null());
}

TEST(NetUtilSigning, Md5AndSplitUrl) {
    EXPECT_EQ(NetUtil::StringToMD5(""), "");
    EXPECT_EQ(NetUtil::StringToMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(NetUtil::StringToMD5("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f") << "MD5 of the UTF-8 bytes C3 A9";

    EXPECT_EQ(NetUtil::SplitUrl("http://h/account/user/login"), "login");
    EXPECT_EQ(NetUtil::SplitUrl("http://h/account/anti-addiction/identity-check"), "identity-check");
    EXPECT_EQ(NetUtil::SplitUrl("http://h/account/"), std::nullopt);
    EXPECT_EQ(NetUtil::SplitUrl("login"), std::nullopt);
    EXPECT_EQ(NetUtil::SplitUrl(""), std::nullopt);
    EXPECT_EQ(NetUtil::SplitUrl(std::nullopt), std::nullopt);
}

TEST(NetConfigTest, FixedAtTheFirstUseAfterTheBaseUrlIsSet) {
    SDKConfig::baseUrl.reset();
    EXPECT_EQ(NetConfig::LoginUrl(), "user/login");  // a use before the base URL is set fixes nothing
    SDKConfig::baseUrl = "http://127.0.0.1:9/a/";
    EXPECT_EQ(NetConfig::GameInfoUrl(), "http://127.0.0.1:9/a/game/info");
    SDKConfig::baseUrl = "http://127.0.0.1:10/b/";
    EXPECT_EQ(NetConfig::GameInfoUrl(), "http://127.0.0.1:9/a/game/info");
    EXPECT_EQ(NetConfig::PayLimitUrl(), "http://127.0.0.1:9/a/anti-addiction/pay-limit");
    EXPECT_EQ(NetConfig::UserBindUrl_v2(), "http://127.0.0.1:9/a/v2/user/bind-third");
}

TEST_F(NetUtilTest, SignedBodiesAreAcceptedByTheServer) {
    // Non-ASCII, blanks, null, 0 and true as the server reads and checks them.
    NetBean bean(server_.Url("/account/user/info"));
    bean.Add("appid", "app01")
        .Add("name", "勇者 ")
        .Add("none", std::optional<std::string>())
        .Add("zero", 0)
        .Add("yes", true);
    bean.Add("zz", "end  ");
    auto got = PostAndWait(bean);
    ASSERT_TRUE(got.contains("ok")) << got;
    EXPECT_EQ(Json::parse(got["ok"].get<std::string>())["error_no"], 0);
    auto seen = account_->Requests().at(0);
    EXPECT_TRUE(seen.signOk);
    EXPECT_EQ(seen.fields.dump(), Json({{"appid", "app01"},
                                        {"name", "勇者 "},
                                        {"none", ""},
                                        {"platform", "Android"},
                                        {"sdk_version", "3.0.18"},
                                        {"yes", "True"},
                                        {"zero", "0"},
                                        {"zz", "end  "},
                                        {"sign", seen.fields["sign"]}})
                                      .dump());
}

TEST_F(NetUtilTest, InvalidUtf8SendsAnEmptyBody) {
    NetBean bean(server_.Url("/account/user/info"));
    bean.Add("appid", "app01").Add("name", std::string("\xc3("));
    auto got = PostAndWait(bean);
    ASSERT_TRUE(got.contains("ok")) << got;
    EXPECT_EQ(Json::parse(got["ok"].get<std::string>())["error_no"], 5);
    EXPECT_TRUE(account_->Requests().at(0).fields.is_null());
}

TEST_F(NetUtilTest, LogsTheCallAndItsAddressAndNothingSecret) {
    testsupport::LogCapture log;
    NetBean bean(server_.Url("/account/user/info"));
    bean.Add("appid", "app01").Add("token", "secret-token-123");
    auto got = PostAndWait(bean);
    ASSERT_TRUE(got.contains("ok"));
    auto texts = log.Texts(engine::LogType::Log);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "call req: ");
    EXPECT_EQ(texts[1], server_.Url("/account/user/info"));
    for (const auto& line : log.Texts()) {
        EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("k3y-test"), std::string::npos) << line;
    }
}

TEST_F(NetUtilTest, OnlyAWhole200IsASuccess) {
    struct Row {
        const char* name;
        Json fault;
        std::string msgPrefix;
        bool exact;
    };
    const std::string big(2 << 20, 'x');
    const Row rows[] = {
        {"201", {{"status", 201}}, "error code: 201error msg: ", true},
        {"204", {{"status", 204}}, "error code: 204error msg: ", true},
        {"302 is not followed", {{"status", 302}}, "error code: 302error msg: ", true},
        {"500 with a JSON body",
         {{"status", 500}, {"raw", R"({"error_no":0})"}},
         "error code: 500error msg: HTTP/1.1 500 Internal Server Error",
         true},
        {"2 MiB answer", {{"raw", big}}, "error code: 200error msg: ", false},
        {"dropped mid-body", {{"drop", true}}, "error code: 200error msg: ", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        account_->ClearFaults();
        Fault("user/info", row.fault);
        NetBean bean(server_.Url("/account/user/info"));
        bean.Add("appid", "app01");
        auto got = PostAndWait(bean);
        ASSERT_TRUE(got.contains("fail")) << got.dump().substr(0, 200);
        EXPECT_EQ(got["fail"]["code"], 3);
        const std::string msg = got["fail"]["msg"];
        if (row.exact) {
            EXPECT_EQ(msg, row.msgPrefix);
        } else {
            EXPECT_TRUE(msg.starts_with(row.msgPrefix)) << msg;
            EXPECT_GT(msg.size(), row.msgPrefix.size()) << "the transport's error text follows";
        }
    }
    // The redirect target was never asked.
    for (const auto& r : account_->Requests()) EXPECT_EQ(r.path, "user/info");
}

TEST_F(NetUtilTest, RefusedPortAndHangAreTransportFailures) {
    NetBean refused("http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/account/user/info");
    auto got = PostAndWait(refused);
    ASSERT_TRUE(got.contains("fail"));
    EXPECT_EQ(got["fail"]["code"], 3);
    EXPECT_TRUE(got["fail"]["msg"].get<std::string>().starts_with("error code: 0error msg: ")) << got;

    NetUtil::SetRequestTimeout(1);
    Fault("user/info", {{"hang", true}});
    NetBean hang(server_.Url("/account/user/info"));
    hang.Add("appid", "app01");
    got = PostAndWait(hang);
    ASSERT_TRUE(got.contains("fail"));
    EXPECT_EQ(got["fail"]["code"], 3);
    EXPECT_TRUE(got["fail"]["msg"].get<std::string>().starts_with("error code: 0error msg: ")) << got;
}

TEST_F(NetUtilTest, ANonAbsoluteAddressThrowsAndSendsNothing) {
    for (const char* uri : {"user/login", "", "/account/user/login", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(uri);
        bool called = false;
        try {
            NetUtil::Post(
                NetBean(uri), [&](const std::string&) { called = true; }, [&](Json) { called = true; });
            ADD_FAILURE() << "no error";
        } catch (const foundation::InvalidOperationError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("account server address is not absolute: ") + uri);
        }
        Settle(3);
        EXPECT_FALSE(called);
    }
    EXPECT_TRUE(account_->Requests().empty());
}

TEST_F(NetUtilTest, TheHostSurvivesSceneLoadsAndADestroyedHostAbortsItsRequests) {
    engine::Scenes::RegisterBuilder("next", [](engine::Scene&) {});
    Fault("user/info", {{"delay", 0.3}, {"times", 1}});
    std::vector<Json> got;
    NetBean bean(server_.Url("/account/user/info"));
    bean.Add("appid", "app01");
    NetUtil::Post(
        bean,
        [&](const std::string& b) {
            got.push_back(Json{{"ok", b}});
        },
        [&](Json f) {
            got.push_back(Json{{"fail", f}});
        });
    engine::Scenes::Load("next");
    ASSERT_TRUE(TickUntil([&] { return !got.empty(); }));
    EXPECT_TRUE(got[0].contains("ok")) << got[0];

    got.clear();
    Fault("user/info", {{"hang", true}});
    NetUtil::Post(
        bean,
        [&](const std::string& b) {
            got.push_back(Json{{"ok", b}});
        },
        [&](Json f) {
            got.push_back(Json{{"fail", f}});
        });
    engine::Destroy(&CoroutineManager::Instance().Owner());
    ASSERT_TRUE(TickUntil([&] { return !got.empty(); }));
    Settle(5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Json({{"fail", {{"code", 3}, {"msg", "error code: 0error msg: Request aborted"}}}}));
}

TEST_F(NetUtilTest, OneHostAtATime) {
    auto& first = CoroutineManager::Instance();
    EXPECT_EQ(&CoroutineManager::Instance(), &first);
    EXPECT_EQ(first.Owner().Name(), "CoroutineManager");
    engine::Ref<CoroutineManager> other = &engine::Scenes::CreateObject("second").Add<CoroutineManager>();
    Tick(2);
    EXPECT_FALSE(other) << "a second host destroys its own object";
    EXPECT_FALSE(first.IsDestroyed());
}

TEST_F(NetUtilTest, AnErrorInACallbackIsLoggedAfterTheRequestIsReleased) {
    testsupport::LogCapture log;
    NetBean bean(server_.Url("/account/user/info"));
    bean.Add("appid", "app01");
    bool ran = false;
    NetUtil::Post(
        bean,
        [&](const std::string&) {
            ran = true;
            throw std::runtime_error("boom in callback");
        },
        nullptr);
    ASSERT_TRUE(TickUntil([&] { return ran; }));
    Settle(3);
    bool logged = false;
    for (const auto& line : log.Lines())
        if (line.text.find("boom in callback") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
}
