/*
 * Covers the path from an SDK answer to a status: BasicResult::Parse reads the code,
 * StatusCodeUtils looks it up, and an own message from the answer may replace the table's text.
 * Table entries are shared objects, so many checks compare addresses, and others confirm that
 * parsing leaves an entry's message as it was. The lookup cache is shared too and keeps its
 * contents between tests, so the cache test compares sizes with a starting value instead of fixed
 * numbers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "kovasdk/core/BasicResult.h"
#include "kovasdk/core/StatusCodes.h"

using namespace KovaSDK::Bean::Result;
using namespace KovaSDK::Core::Event;
using KovaSDK::Core::Runtime::Event::StatusCode::AD;
using KovaSDK::Core::Runtime::Event::StatusCode::StatusCodeUtils;
using json = nlohmann::ordered_json;

namespace {

struct ParseCase {
    const char* name;
    const char* answer;
    // When this is set, the code, message and succeeded values of the row are not looked at.
    bool fails;  // Parse throws
    int code;
    const char* message;
    bool succeeded;
};

BasicResult Parsed(const char* text) {
    BasicResult r;
    r.Parse(json::parse(text));
    return r;
}

}  // namespace

TEST(BasicResult, ParseTakesCodeFromTheBaseTableAndMessageFromTheAnswer) {
    // The rows cover the lookup, the conversion of code and the conversion of msg. A code outside
    // the base table becomes 12, so 999 and 7001 give the same status. An absent code gives status
    // 1 with its message, yet IsSucceeded() stays false. Numbers, numeric strings and true are
    // accepted as code, and 2.5 rounds to the even 2. 2147483648 is one above the 32-bit maximum
    // and throws; 4294967297 cut to 32 bits would be 1 and pass as success. A null msg gives an
    // empty message, not the table's.
    const ParseCase cases[] = {
        {"code 1", R"({"code": 1})", false, 1, "Success", true},
        {"no code", R"({})", false, 1, "Success", false},
        {"own msg", R"({"code": 3, "msg": "timeout"})", false, 3, "timeout", false},
        {"table msg after own msg", R"({"code": 3})", false, 3, "Network request error", false},
        {"unknown code", R"({"code": 999})", false, 12, "An error occurred within the SDK", false},
        {"code of another table", R"({"code": 7001})", false, 12, "An error occurred within the SDK", false},
        {"code 1.0", R"({"code": 1.0})", false, 1, "Success", true},
        {"code 2.5 rounds to even", R"({"code": 2.5})", false, 2, "User cancel", false},
        {"code \"1\"", R"({"code": "1"})", false, 1, "Success", true},
        {"code \"+3\"", R"({"code": "+3"})", false, 3, "Network request error", false},
        {"code true", R"({"code": true})", false, 1, "Success", true},
        {"code \"x\"", R"({"code": "x"})", true, 0, "", false},
        {"code \"1.5\"", R"({"code": "1.5"})", true, 0, "", false},
        {"code 2147483648", R"({"code": 2147483648})", true, 0, "", false},
        {"code 4294967297 does not wrap", R"({"code": 4294967297})", true, 0, "", false},
        {"code null", R"({"code": null})", true, 0, "", false},
        {"code object", R"({"code": {}})", true, 0, "", false},
        {"msg null", R"({"code": 2, "msg": null})", false, 2, "", false},
        {"msg number", R"({"code": 2, "msg": 12.5})", false, 2, "12.5", false},
        {"msg integer", R"({"code": 2, "msg": -7})", false, 2, "-7", false},
        {"msg bool", R"({"code": 2, "msg": true})", false, 2, "True", false},
        {"msg object", R"({"code": 2, "msg": {"a": [1]}})", false, 2, "{\n  \"a\": [\n    1\n  ]\n}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BasicResult r;
        if (c.fails) {
            EXPECT_THROW(r.Parse(json::parse(c.answer)), foundation::InvalidDataError);
            // Parse threw, so there is no status to compare.
            continue;
        }
        r.Parse(json::parse(c.answer));
        ASSERT_TRUE(r.Status().has_value());
        EXPECT_EQ(r.Status()->Code(), c.code);
        EXPECT_EQ(r.Status()->Message(), c.message);
        EXPECT_EQ(r.IsSucceeded(), c.succeeded);
    }
    // The rows with code 3 include one with its own "timeout" message; that text must stay with
    // the result and not reach the shared entry.
    EXPECT_EQ(BaseCode::NetworkError().Message(), "Network request error") << "a table entry never changes";
}

TEST(BasicResult, FailureNamesTheMemberButNotItsValue) {
    BasicResult r;
    try {
        r.Parse(json::parse(R"({"code": "secret-token-123"})"));
        // Reached only if Parse accepted the bad code, which would otherwise let the test pass
        // without checking anything.
        FAIL() << "no error";
    } catch (const foundation::InvalidDataError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("\"code\""), std::string::npos) << what;
        // The rejected value may be confidential, so the error text names the member and leaves
        // the value out.
        EXPECT_EQ(what.find("secret"), std::string::npos) << what;
    }
}

TEST(BasicResult, ObjectFormHasStatusAndIsSucceededAndNullBeforeParse) {
    BasicResult fresh;
    // Before Parse there is no status, which is written as null and not left out. The exact text
    // comparison relies on ordered_json keeping members in insertion order.
    EXPECT_EQ(fresh.ToJson().dump(), R"({"Status":null,"IsSucceeded":false})");
    BasicResult r = Parsed(R"({"code": 1, "msg": "ok"})");
    EXPECT_EQ(r.ToJson().dump(), R"({"Status":{"Code":1,"Message":"ok"},"IsSucceeded":true})");
    EXPECT_EQ(r.ToString(), "{\n  \"Status\": {\n    \"Code\": 1,\n    \"Message\": \"ok\"\n  },\n  \"IsSucceeded\": true\n}");
}

TEST(BasicResult, ParsesOnTwoThreadsKeepTheirOwnMessages) {
    std::vector<std::string> bad[2];
    auto run = [&](int which) {
        std::string msg = which ? "second" : "first";
        // Both threads parse code 3 and so meet at the same table entry, but with different
        // messages. If Parse wrote the message into that entry, one thread would sooner or later
        // read the other's text.
        json answer = {{"code", 3}, {"msg", msg}};
        for (int i = 0; i < 20000; ++i) {
            BasicResult r;
            r.Parse(answer);
            // Each thread appends to its own vector, so no lock is needed; the vectors are read
            // after both joins.
            if (r.Status()->Message() != msg || r.Status()->Code() != 3) bad[which].push_back(r.Status()->Message());
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_TRUE(bad[0].empty());
    EXPECT_TRUE(bad[1].empty());
    EXPECT_EQ(BaseCode::NetworkError().Message(), "Network request error");
}

TEST(StatusCodeUtils, SearchesTheTableThenTheBaseEntries) {
    // Comparing addresses proves that the shared entry itself is returned, not an equal copy. Code
    // 5 is not one of Init's own codes, so the search falls back to the base entries.
    EXPECT_EQ(&StatusCodeUtils::FromCode<Init>(5), &BaseCode::ParamError());
    EXPECT_EQ(&StatusCodeUtils::FromCode<Init>(1001), &Init::GameServerClosed());
    EXPECT_EQ(&StatusCodeUtils::FromCode<Pay>(3003), &Pay::DataParseError2());
    EXPECT_EQ(StatusCodeUtils::FromCode<Pay>(3003).Message(), "Data parse error");
    // 1001 is in neither Login nor the base entries, so the lookup ends at the general failure
    // entry, code 12.
    EXPECT_EQ(&StatusCodeUtils::FromCode<Login>(1001), &BaseCode::KovaSDKFail()) << "Init's code is not Login's";
    EXPECT_EQ(&StatusCodeUtils::FromCode<Bind>(6002), &Bind::BindListNotRefresh());
    EXPECT_EQ(&StatusCodeUtils::FromCode<AD>(7009), &AD::ADSDKNotInit());
}

TEST(StatusCodeUtils, CacheIsPerTableSoEarlierLookupsInOtherTablesChangeNothing) {
    // The expected growth of one needs 7001 to be new to the AD table's cache at this point; the
    // lookup test above uses 7009 for that table.
    std::size_t before = StatusCodeUtils::StatusMappingSize();
    EXPECT_EQ(&StatusCodeUtils::FromCode<BaseCode>(7001), &BaseCode::KovaSDKFail());
    EXPECT_EQ(StatusCodeUtils::StatusMappingSize(), before) << "a miss is not cached";
    EXPECT_EQ(&StatusCodeUtils::FromCode<AD>(7001), &AD::ADDisplayed());
    EXPECT_EQ(StatusCodeUtils::StatusMappingSize(), before + 1);
    EXPECT_EQ(&StatusCodeUtils::FromCode<AD>(7001), &AD::ADDisplayed());
    EXPECT_EQ(StatusCodeUtils::StatusMappingSize(), before + 1) << "one insertion per table and code";
    // AD's entry for 7001 is cached by now. A cache keyed by code alone would return it here,
    // while one that also tells tables apart still misses.
    EXPECT_EQ(&StatusCodeUtils::FromCode<BaseCode>(7001), &BaseCode::KovaSDKFail());
    EXPECT_EQ(Parsed(R"({"code": 7001})").Status()->Code(), 12);
    // The same code looked up through two tables leads to the same base entry.
    EXPECT_EQ(&StatusCodeUtils::FromCode<Init>(5), &BaseCode::ParamError());
    EXPECT_EQ(&StatusCodeUtils::FromCode<BaseCode>(5), &BaseCode::ParamError());
}

TEST(StatusCodeUtils, EveryTableHoldsItsCodesInOrder) {
    struct Table {
        const char* name;
        StatusEntries entries;
        int first;
        std::size_t count;
    };
    // Each row gives the first code and the number of entries; codes must run without gaps. Pay,
    // with 3001 and 13, has to hold 3001 to 3013 in that order.
    const Table tables[] = {{"BaseCode", BaseCode::OwnEntries(), 1, 13}, {"Init", Init::OwnEntries(), 1001, 2},
                            {"Login", Login::OwnEntries(), 2001, 7},     {"Pay", Pay::OwnEntries(), 3001, 13},
                            {"RealName", RealName::OwnEntries(), 4001, 2}, {"Share", Share::OwnEntries(), 5001, 2},
                            {"Bind", Bind::OwnEntries(), 6001, 2},       {"AD", AD::OwnEntries(), 7001, 9}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // A wrong size must stop the test here, because the loop below indexes entries up to
        // count.
        ASSERT_EQ(t.entries.size(), t.count);
        for (std::size_t i = 0; i < t.count; ++i) EXPECT_EQ(t.entries[i]->Code(), t.first + static_cast<int>(i));
    }
    EXPECT_EQ(Login::PassUnqualify().Message(), "Mobile phone number or Email is invalid");
    EXPECT_EQ(Pay::JsApiUnknownResult().Message(), "SDK cant know pay result, please handle it.");
    EXPECT_EQ(AD::ADIsNotReady().Message(), "Ad is loading or loaded fail.");
    EXPECT_EQ(Bind::AccountsReachedLimit().Message(), "The number of bindings has reached the upper limit.");
}

TEST(Status, JsonWithMsgUsesTheTableMessageForNoneOrEmpty) {
    const auto& s = BaseCode::SDKNotInit();
    EXPECT_EQ(s.JsonWithMsg(std::nullopt).dump(), R"({"code":9,"msg":"SDK not init"})");
    EXPECT_EQ(s.JsonWithMsg("").dump(), R"({"code":9,"msg":"SDK not init"})");
    EXPECT_EQ(s.JsonWithMsg("x").dump(), R"({"code":9,"msg":"x"})");
    // The replacement text "x" went into the returned JSON and left the entry alone.
    EXPECT_EQ(s.Message(), "SDK not init");
}
