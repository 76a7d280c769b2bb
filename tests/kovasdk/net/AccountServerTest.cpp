#include <gtest/gtest.h>

#include <string>

#include "common/Regex.h"
#include <httplib.h>

#include "common/Digest.h"
#include "devserver/AccountServer.h"
#include "devserver/DevServer.h"

namespace {

using Json = nlohmann::ordered_json;

class AccountServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        account_ = &server_.Emplace<devserver::AccountServer>("app01", "k3y-test");
        server_.Start();
    }
    // Posts a body to a path of the mount and gives the answer object.
    Json Post(const std::string& path, const std::string& body,
              const std::string& contentType = "application/json;charset=utf-8") {
        httplib::Client client("127.0.0.1", server_.Port());
        auto res = client.Post(("/account/" + path).c_str(), body, contentType.c_str());
        if (!res) return Json();
        EXPECT_EQ(res->status, 200);
        return Json::parse(res->body);
    }
    // The game-info fields, signed with key (or with the sign given).
    static Json GameInfoFields(const std::string& appid = "app01") {
        return Json{{"appid", appid}, {"lang", "1"}, {"platform", "Android"}, {"sdk_version", "3.0.18"}};
    }
    static std::string Encode(Json fields, const std::string& key = "k3y-test") {
        if (!fields.contains("sign")) fields["sign"] = devserver::AccountServer::Sign(fields, key);
        return common::Base64Encode(fields.dump());
    }

    devserver::DevServer server_;
    devserver::AccountServer* account_ = nullptr;
};

}  // namespace

TEST_F(AccountServerTest, ChecksEveryRequest) {
    struct Row {
        const char* name;
        std::string path;
        std::string body;
        std::string contentType;
        Json answer;
    };
    const std::string ct = "application/json;charset=utf-8";
    Json reordered{{"lang", "1"}, {"appid", "app01"}, {"platform", "Android"}, {"sdk_version", "3.0.18"}};
    Json extra = GameInfoFields();
    extra["device"] = "d";
    Json windows = GameInfoFields();
    windows["platform"] = "windows";
    Json number = GameInfoFields();
    number["lang"] = 1;
    Json signFirst{
        {"sign", "x"}, {"appid", "app01"}, {"lang", "1"}, {"platform", "Android"}, {"sdk_version", "3.0.18"}};
    const Row rows[] = {
        {"well formed", "game/info", Encode(GameInfoFields()), ct, {}},
        {"bad sign", "game/info", Encode(GameInfoFields(), "other-key"), ct, {{"error_no", 7}, {"msg", "sign error"}}},
        {"unknown appid",
         "game/info",
         Encode(GameInfoFields("app02")),
         ct,
         {{"error_no", 4}, {"msg", "unknown appid"}}},
        {"wrong content type", "game/info", Encode(GameInfoFields()), "application/json", {{"error_no", 5}}},
        {"form encoding",
         "game/info",
         Encode(GameInfoFields()),
         "application/x-www-form-urlencoded",
         {{"error_no", 5}}},
        {"not Base64", "game/info", "{\"appid\":\"app01\"}", ct, {{"error_no", 5}}},
        {"Base64 of no object", "game/info", common::Base64Encode("[1,2]"), ct, {{"error_no", 5}}},
        {"keys out of order", "game/info", Encode(reordered), ct, {{"error_no", 5}}},
        {"sign not last", "game/info", common::Base64Encode(signFirst.dump()), ct, {{"error_no", 5}}},
        {"a field too many", "game/info", Encode(extra), ct, {{"error_no", 5}}},
        {"platform windows", "game/info", Encode(windows), ct, {{"error_no", 5}}},
        {"a number value", "game/info", Encode(number), ct, {{"error_no", 5}}},
        {"fields of another path", "user/login", Encode(GameInfoFields()), ct, {{"error_no", 5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json got = Post(row.path, row.body, row.contentType);
        if (row.answer.empty()) {
            EXPECT_EQ(got["error_no"], 0) << got;
            EXPECT_TRUE(got["result"].contains("wechatAdConfig"));
            continue;
        }
        EXPECT_EQ(got["error_no"], row.answer["error_no"]) << got;
        if (row.answer.contains("msg"))
            EXPECT_EQ(got["msg"], row.answer["msg"]);
        else
            EXPECT_TRUE(got["msg"].get<std::string>().starts_with("bad request: ")) << got;
    }
    auto seen = account_->Requests();
    ASSERT_EQ(seen.size(), std::size(rows));
    EXPECT_TRUE(seen[0].signOk);
    EXPECT_FALSE(seen[1].signOk);
    EXPECT_EQ(seen[1].errorNo, 7);
}

TEST_F(AccountServerTest, StateAndControlRoutes) {
    Json reg{{"appid", "app01"},  {"device", "d1"},        {"force_renew", "false"}, {"lang", "1"},
             {"mobile_info", ""}, {"platform", "Android"}, {"sdk_version", "3.0.18"}};
    Json made = Post("user/register", Encode(reg));
    ASSERT_EQ(made["error_no"], 0) << made;
    ASSERT_TRUE(made["result"]["id"].is_number_integer());
    const std::string account = made["result"]["account"];

    Json login{{"account", account}, {"appid", "app01"},      {"device", "d1"},
               {"lang", "1"},        {"platform", "Android"}, {"sdk_version", "3.0.18"}};
    Json in = Post("user/login", Encode(login));
    EXPECT_EQ(in["error_no"], 0);
    EXPECT_EQ(in["result"]["account"], account);
    EXPECT_EQ(in["result"]["token"], made["result"]["token"]);
    login["account"] = "nobody";
    EXPECT_EQ(Post("user/login", Encode(login))["error_no"], 2);

    httplib::Client client("127.0.0.1", server_.Port());
    auto set =
        client.Post("/_account/faults", R"({"path":"game/info","error_no":10015,"times":1})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(Post("game/info", Encode(GameInfoFields()))["error_no"], 10015);
    EXPECT_EQ(Post("game/info", Encode(GameInfoFields()))["error_no"], 0) << "times 1";
    auto bad = client.Post("/_account/faults", R"({"path":"no/such","error_no":1})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    auto list = client.Get("/_account/requests");
    ASSERT_TRUE(list);
    Json requests = Json::parse(list->body);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0]["path"], "user/register");
    EXPECT_EQ(requests[0]["sign_ok"], true);
    std::string keys;
    for (auto it = requests[0]["fields"].begin(); it != requests[0]["fields"].end(); ++it) keys += it.key() + ",";
    EXPECT_EQ(keys, "appid,device,force_renew,lang,mobile_info,platform,sdk_version,sign,");
    EXPECT_EQ(requests[2]["error_no"], 2);
    EXPECT_EQ(requests[3]["error_no"], 10015);

    ASSERT_TRUE(client.Delete("/_account/requests"));
    EXPECT_TRUE(account_->Requests().empty());
}
