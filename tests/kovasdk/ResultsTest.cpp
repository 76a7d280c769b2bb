#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "kovasdk/core/Results.h"

using namespace KovaSDK::Bean::Result;
using namespace KovaSDK::Core::Runtime::Bean::Result;
using json = nlohmann::ordered_json;

namespace {

// One answer and what it must give: the object form (compact), or the member a failed parse names.
struct Case {
    const char* name;
    const char* answer;
    const char* form;       // expected ToJson().dump(), or null
    const char* errorKey;   // expected member named by the error, or null
};

template <class T>
void RunTable(const std::initializer_list<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        T result;
        if (c.errorKey) {
            try {
                result.Parse(json::parse(c.answer));
                ADD_FAILURE() << "parsed: " << result.ToJson().dump();
            } catch (const foundation::InvalidDataError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(std::string("\"") + c.errorKey + "\":", 0), 0u) << e.what();
            }
            continue;
        }
        result.Parse(json::parse(c.answer));
        EXPECT_EQ(result.ToJson().dump(), c.form);
    }
}

template <class T>
T Parsed(const char* text) {
    T r;
    r.Parse(json::parse(text));
    return r;
}

}  // namespace

TEST(LoginResult, ParseTable) {
    RunTable<LoginResult>({
        {"facebook login", R"({"code": 1, "logintype": 1, "result": {"id": 7, "account": 123, "token": "tok"}})",
         R"({"ID":7,"Account":"123","Token":"tok","LoginType":"Facebook","Detail":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"unnamed provider, empty result", R"({"code": 1, "logintype": 4, "result": {}})",
         R"({"ID":0,"Account":"","Token":"","LoginType":"4","Detail":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"login table code", R"({"code": 2001, "logintype": 0})",
         R"({"ID":0,"Account":null,"Token":null,"LoginType":"Tourist","Detail":null,"Status":{"Code":2001,"Message":"User not exist"},"IsSucceeded":false})",
         nullptr},
        {"own msg over the login table", R"({"code": 2006, "msg": "later", "logintype": 13})",
         R"({"ID":0,"Account":null,"Token":null,"LoginType":"DouYin","Detail":null,"Status":{"Code":2006,"Message":"later"},"IsSucceeded":false})",
         nullptr},
        {"detail mapped, exact key wins",
         R"({"code": 1, "logintype": 6, "result": {"account": "42", "detail": {"OpenId": "a", "openid": "b", "SESSION_KEY": "s"}}})",
         R"({"ID":0,"Account":"42","Token":"","LoginType":"Google","Detail":{"openid":"b","session_key":"s","unionid":null},"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"token null stays none", R"({"code": 1, "logintype": 0, "result": {"token": null, "detail": null}})",
         R"({"ID":0,"Account":"","Token":null,"LoginType":"Tourist","Detail":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"no logintype", R"({"code": 1})", nullptr, "logintype"},
        {"logintype text", R"({"code": 1, "logintype": "x"})", nullptr, "logintype"},
        {"result null", R"({"code": 1, "logintype": 0, "result": null})", nullptr, "result"},
        {"result array", R"({"code": 1, "logintype": 0, "result": []})", nullptr, "result"},
        {"account not a number", R"({"code": 1, "logintype": 0, "result": {"account": "12a"}})", nullptr,
         "result.account"},
        {"account out of range", R"({"code": 1, "logintype": 0, "result": {"account": 2147483648}})", nullptr,
         "result.account"},
        {"token object", R"({"code": 1, "logintype": 0, "result": {"token": {}}})", nullptr, "result.token"},
        {"detail member an array", R"({"code": 1, "logintype": 0, "result": {"detail": {"openid": [1]}}})", nullptr,
         "result.detail.openid"},
    });
}

TEST(LoginResult, ToStringMasksTokenAndSessionKeyButToJsonKeepsThem) {
    auto r = Parsed<LoginResult>(
        R"({"code": 1, "logintype": 0, "result": {"token": "abcdefgh1234", "detail": {"session_key": "sessWXYZ"}}})");
    std::string text = r.ToString();
    EXPECT_NE(text.find("\"Token\": \"********1234\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"session_key\": \"****WXYZ\""), std::string::npos) << text;
    EXPECT_EQ(text.find("abcdefgh"), std::string::npos);
    EXPECT_EQ(r.ToJson()["Token"], "abcdefgh1234");
    EXPECT_EQ(r.ToJson()["Detail"]["session_key"], "sessWXYZ");
    EXPECT_EQ(r.Token(), "abcdefgh1234");
    ASSERT_TRUE(r.Detail().has_value());
    EXPECT_EQ(r.Detail()->ToString(), "{\n  \"openid\": null,\n  \"session_key\": \"****WXYZ\",\n  \"unionid\": null\n}");
}

TEST(ShowAdResult, AdEventsThatCountAsSuccess) {
    const std::pair<int, bool> codes[] = {{7001, true},  {7003, true},  {7004, true},  {7007, true},
                                          {7008, true},  {1, true},     {7002, false}, {7005, false},
                                          {7006, false}, {7009, false}, {2, false},    {999, false}};
    for (auto [code, ok] : codes) {
        SCOPED_TRACE(code);
        auto r = Parsed<ShowAdResult>(json({{"code", code}}).dump().c_str());
        EXPECT_EQ(r.IsSucceeded(), ok);
        EXPECT_EQ(r.Status()->Code(), code == 999 ? 12 : code) << "status from the ad table";
    }
    EXPECT_EQ(Parsed<ShowAdResult>(R"({"code": 7005})").Status()->Message(), "AD loaded.");
}

TEST(ShowAdResult, ParseTable) {
    RunTable<ShowAdResult>({
        {"no code", R"({"msg": "x", "uuid": "u"})",
         R"({"ADResult":null,"Uuid":null,"Type":null,"Platform":null,"Status":{"Code":1,"Message":"x"},"IsSucceeded":false})",
         nullptr},
        {"bare event", R"({"code": 7001})",
         R"({"ADResult":{"adUnitId":null,"networkName":null,"networkPlacement":null,"placement":null,"requestLatencyMillis":0,"creativeId":null,"adReviewCreativeId":null,"revenue":0.0,"revenuePrecision":null,"dspName":null,"dspId":null},"Uuid":"","Type":"","Platform":"","Status":{"Code":7001,"Message":"AD displayed."},"IsSucceeded":true})",
         nullptr},
        {"ad mapped", R"({"code": 7008, "msg": "paid", "uuid": "u1", "type": "Reward", "platform": 5,
                         "ad": {"ADUNITID": "unit", "revenue": "0.25", "requestLatencyMillis": 12.5, "dspId": 9}})",
         R"({"ADResult":{"adUnitId":"unit","networkName":null,"networkPlacement":null,"placement":null,"requestLatencyMillis":12,"creativeId":null,"adReviewCreativeId":null,"revenue":0.25,"revenuePrecision":null,"dspName":null,"dspId":"9"},"Uuid":"u1","Type":"Reward","Platform":"5","Status":{"Code":7008,"Message":"paid"},"IsSucceeded":true})",
         nullptr},
        {"ad null", R"({"code": 7004, "ad": null})",
         R"({"ADResult":null,"Uuid":"","Type":"","Platform":"","Status":{"Code":7004,"Message":"AD hidden."},"IsSucceeded":true})",
         nullptr},
        {"ad not an object", R"({"code": 7004, "ad": 5})", nullptr, "ad"},
        {"revenue not a number", R"({"code": 7004, "ad": {"revenue": "lots"}})", nullptr, "ad.revenue"},
    });
}

TEST(GetProductDetailsResult, ParseTable) {
    RunTable<GetProductDetailsResult>({
        {"empty list", R"({"code": 1, "result": []})",
         R"({"ProductDetails":[],"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})", nullptr},
        {"pay code", R"({"code": 3008, "result": [{"productId": "p"}]})",
         R"({"ProductDetails":null,"Status":{"Code":3008,"Message":"Not query sku detail"},"IsSucceeded":false})",
         nullptr},
        {"pay code, result not even an array", R"({"code": 3008, "result": 5})",
         R"({"ProductDetails":null,"Status":{"Code":3008,"Message":"Not query sku detail"},"IsSucceeded":false})",
         nullptr},
        {"no result", R"({"code": 1})",
         R"({"ProductDetails":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})", nullptr},
        {"products mapped",
         R"({"code": 1, "result": [{"productId": "gem", "Title": "Gems", "oneTimePurchaseOfferDetails": {"priceAmountMicros": "990000", "formattedPrice": "$0.99"}}, {"productId": "b"}]})",
         R"({"ProductDetails":[{"productId":"gem","type":null,"title":"Gems","name":null,"description":null,"oneTimePurchaseOfferDetails":{"priceAmountMicros":990000,"priceCurrencyCode":null,"formattedPrice":"$0.99"}},{"productId":"b","type":null,"title":null,"name":null,"description":null,"oneTimePurchaseOfferDetails":null}],"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"result an object", R"({"code": 1, "result": {}})", nullptr, "result"},
        {"element not an object", R"({"code": 1, "result": [{}, 3]})", nullptr, "result[1]"},
        {"micros out of range", R"({"code": 1, "result": [{"oneTimePurchaseOfferDetails": {"priceAmountMicros": 1e19}}]})",
         nullptr, "result[0].oneTimePurchaseOfferDetails.priceAmountMicros"},
    });
}

TEST(GetUserInfoResult, ParseTable) {
    RunTable<GetUserInfoResult>({
        {"friends reversed",
         R"({"code": 1, "id": "me", "name": "Me", "friends": {"data": [{"id": "A"}, {"id": "B"}, {"id": "C"}]}})",
         R"({"UserInfo":{"ID":"me","Name":"Me","Email":null,"Picture":null,"Accounts":null},"Friends":[{"ID":"C","Name":null,"Email":null,"Picture":null,"Accounts":null},{"ID":"B","Name":null,"Email":null,"Picture":null,"Accounts":null},{"ID":"A","Name":null,"Email":null,"Picture":null,"Accounts":null}],"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"failed answer", R"({"code": 8, "id": "me", "friends": 5})",
         R"({"UserInfo":null,"Friends":null,"Status":{"Code":8,"Message":"User not login"},"IsSucceeded":false})",
         nullptr},
        {"picture url over avatar, empty accounts, empty friends",
         R"({"code": 1, "avatar": "a", "picture": {"data": {"url": "b"}}, "accounts": [], "friends": {"data": []}})",
         R"({"UserInfo":{"ID":null,"Name":null,"Email":null,"Picture":"b","Accounts":null},"Friends":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"avatar kept without a url, accounts kept",
         R"({"code": 1, "avatar": "a", "picture": {"data": 3}, "accounts": ["fb", 7], "friends": {}})",
         R"({"UserInfo":{"ID":null,"Name":null,"Email":null,"Picture":"a","Accounts":["fb","7"]},"Friends":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"picture not an object", R"({"code": 1, "picture": "x"})", nullptr, "picture"},
        {"friends not an object", R"({"code": 1, "friends": []})", nullptr, "friends"},
        {"friends data not an array", R"({"code": 1, "friends": {"data": {}}})", nullptr, "friends.data"},
        {"friend not an object", R"({"code": 1, "friends": {"data": [{}, "x"]}})", nullptr, "friends.data[1]"},
        {"friend's picture", R"({"code": 1, "friends": {"data": [{"picture": 1}]}})", nullptr,
         "friends.data[0].picture"},
        {"accounts not an array", R"({"code": 1, "accounts": "fb"})", nullptr, "accounts"},
    });
}

TEST(GetUserInfoResult, ObjectFormReadsBackEqual) {
    const char* answers[] = {
        R"({"code": 1, "msg": "ok", "id": "1", "name": "N", "email": "e@x", "picture": {"data": {"url": "u"}},
            "accounts": ["fb"], "friends": {"data": [{"id": "2", "name": "F"}, {"id": "3"}]}})",
        R"({"code": 1})",
        R"({"code": 8})",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        auto original = Parsed<GetUserInfoResult>(answer);
        json form = json::parse(original.ToJson().dump());
        auto back = GetUserInfoResult::FromJson(form);
        EXPECT_TRUE(back == original) << back.ToJson().dump() << "\n" << original.ToJson().dump();
        EXPECT_EQ(back.ToJson(), original.ToJson());
    }
    EXPECT_THROW(GetUserInfoResult::FromJson(json::parse(R"({"UserInfo": 3})")), foundation::InvalidDataError);
}

TEST(UserCenterResult, ParseTable) {
    RunTable<UserCenterResult>({
        {"flag 2 is not unread", R"({"code": 1, "unreadMsgFlag": 2, "currentUserId": "u"})",
         R"({"CurrentUserId":"u","UnreadMsgFlag":false,"AccountChanged":false,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"flag 1, account changed", R"({"code": 1, "unreadMsgFlag": 1, "accountChanged": true, "currentUserId": 5})",
         R"({"CurrentUserId":"5","UnreadMsgFlag":true,"AccountChanged":true,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"flag text 1", R"({"code": 2, "unreadMsgFlag": "1"})",
         R"({"CurrentUserId":null,"UnreadMsgFlag":false,"AccountChanged":false,"Status":{"Code":2,"Message":"User cancel"},"IsSucceeded":false})",
         nullptr},
        {"accountChanged an object", R"({"code": 1, "accountChanged": {}})", nullptr, "accountChanged"},
    });
}

TEST(InitResult, ParseTable) {
    RunTable<InitResult>({
        {"init table", R"({"code": 1002, "is_recharge_open": 1})",
         R"({"IsRechargeable":"1","Status":{"Code":1002,"Message":"Third SDK init fail"},"IsSucceeded":false})",
         nullptr},
        {"absent", R"({"code": 1})", R"({"IsRechargeable":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"object", R"({"code": 1, "is_recharge_open": {}})", nullptr, "is_recharge_open"},
    });
}

TEST(GetConnectionResult, ParseTable) {
    RunTable<GetConnectionResult>({
        {"bind list", R"({"code": 1, "bindList": [0, "1", 6.0]})",
         R"({"BindList":[0,1,6],"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})", nullptr},
        {"absent", R"({"code": 6001})",
         R"({"BindList":null,"Status":{"Code":12,"Message":"An error occurred within the SDK"},"IsSucceeded":false})",
         nullptr},
        {"element", R"({"code": 1, "bindList": [1, {}]})", nullptr, "bindList[1]"},
    });
}

TEST(QuestionnaireResult, ParseTable) {
    RunTable<QuestionnaireResult>({
        {"finished", R"({"code": 1, "survey_code": "S1"})",
         R"({"SurveyCode":"S1","IsFinished":true,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})", nullptr},
        {"no code", R"({})", R"({"SurveyCode":"","IsFinished":false,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":false})",
         nullptr},
    });
}

TEST(GetPushTokenResult, ParseTable) {
    RunTable<GetPushTokenResult>({
        {"token", R"({"code": 1, "token": "t", "user_id": 9})",
         R"({"Token":"t","UserId":"9","Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})", nullptr},
        {"absent", R"({"code": 1})", R"({"Token":null,"UserId":null,"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
    });
}

TEST(NotificationResult, ParseTable) {
    RunTable<NotificationResult>({
        {"topics", R"({"code": 1, "topicResult": {"news": "ok", "sale": 1}})",
         R"({"TopicResult":{"news":"ok","sale":"1"},"Status":{"Code":1,"Message":"Success"},"IsSucceeded":true})",
         nullptr},
        {"topics an array", R"({"code": 1, "topicResult": []})", nullptr, "topicResult"},
    });
}

TEST(GetPushTokenResult, ToStringMasksTheToken) {
    auto push = Parsed<GetPushTokenResult>(R"({"code": 1, "token": "push-token-5678"})");
    EXPECT_NE(push.ToString().find("\"Token\": \"***********5678\""), std::string::npos) << push.ToString();
}
