#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "kovasdk/core/StringUtil.h"
#include "support/LogCapture.h"

using namespace KovaSDK::utils;
using foundation::DateTime;

TEST(StringUtil, IdCardVerification) {
    const std::pair<const char*, bool> cases[] = {
        {"11010519491231002X", true},
        {"11010519491231002x", true},
        {"440300199001011238", true},
        {"440300199001011239", false},   // wrong check character
        {"44030019900101123", false},    // 17 characters
        {"4403001990010112380", false},  // 19 characters
        {"440300|99001011238", false},
        {"4403001990010112X8", false},
        {"110101200000010019", true},    // month 00 passes the form
        {"110101200013010016", false},   // month 13
        {"110101200001320019", false},   // day 32
        {"040300199001011238", false},   // leading 0
        {"440300099001011238", false},   // year starting 0
        {"", false},
    };
    for (auto [id, ok] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(StringUtil::IdCardVerification(id), ok);
    }
}

TEST(StringUtil, AgeTheDayBeforeAndOnTheBirthday) {
    testsupport::LogCapture log;
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520", DateTime::FromFields(2027, 5, 19)), 26);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520xyz", DateTime::FromFields(2027, 5, 20)), 27);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000520", DateTime::FromFields(2027, 4, 30)), 26);
    EXPECT_EQ(StringUtil::GetAgeFromBirth("20000229", DateTime::FromFields(2027, 3, 1)), 27);
    EXPECT_EQ(log.Texts(engine::LogType::Log).front(), "2000 : 05 : 20");

    DateTime now = DateTime::Now();
    std::string tenYearsAgo = now.Format("yyyy").empty() ? "" : std::to_string(now.Year() - 10) + now.Format("MMdd");
    if (now.Month() == 2 && now.Day() == 29) tenYearsAgo = std::to_string(now.Year() - 10) + "0228";
    EXPECT_EQ(StringUtil::GetAgeFromBirth(tenYearsAgo), 10);

    for (const char* bad : {"2000ab20", "20000230", "20001301", "20000500", "2000", "00000101"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StringUtil::GetAgeFromBirth(bad, now), foundation::InvalidDataError);
    }
}

TEST(StringUtil, GetIntFromString) {
    testsupport::LogCapture log;
    const std::pair<const char*, int> cases[] = {{"12", 12}, {"-7", -7}, {" 42 ", 42}, {"+3", 3},
                                                 {"1.5", 0}, {"99999999999", 0}, {"", 0}, {"-", 0}, {"0x1", 0}};
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StringUtil::getIntFromString(text), value);
    }
    EXPECT_EQ(log.Texts(engine::LogType::Log),
              (std::vector<std::string>{"parse fail: 1.5", "parse fail: 99999999999", "parse fail: ", "parse fail: -",
                                        "parse fail: 0x1"}));
}

TEST(Zson, FromJsonGivesObjectsOnly) {
    testsupport::LogCapture log;
    EXPECT_EQ(Zson::FromJson("[1]"), std::nullopt);
    EXPECT_EQ(Zson::FromJson("not json"), std::nullopt);
    EXPECT_EQ(Zson::FromJson(""), std::nullopt);
    EXPECT_EQ(Zson::FromJson("\"text\""), std::nullopt);
    auto object = Zson::FromJson(R"({"b": 1, "a": [2]})");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->dump(), R"({"b":1,"a":[2]})");
    EXPECT_TRUE(log.Texts().empty());
}
