#include <gtest/gtest.h>

#include <string>

#include "common/JsonText.h"

using common::kMaxJsonDepth;
using common::ParseJson;
using Json = nlohmann::ordered_json;

namespace {

std::string Nested(std::size_t depth, const std::string& inner = "1") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += inner;
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    return text;
}

TEST(JsonText, TextsUpToTheDepthLimitReadAndDeeperOnesAreRefusedAsMalformed) {
    EXPECT_NO_THROW(ParseJson(Nested(kMaxJsonDepth)));
    EXPECT_FALSE(ParseJson(Nested(kMaxJsonDepth), false).is_discarded());

    const std::string deep = Nested(kMaxJsonDepth + 1);
    EXPECT_EQ(common::JsonDepthExceededAt(deep), deep.find_last_of("[{"));
    try {
        ParseJson(deep);
        FAIL() << "no error";
    } catch (const Json::parse_error& e) {
        EXPECT_NE(std::string(e.what()).find("nesting deeper than 256 levels"), std::string::npos) << e.what();
        EXPECT_EQ(e.byte, deep.find_last_of("[{") + 1);
    }
    EXPECT_TRUE(ParseJson(deep, false).is_discarded());
    EXPECT_TRUE(ParseJson<nlohmann::json>(deep, false).is_discarded());
}

// What used to overflow the stack: a deep value followed by another member (the ordered map copies it as
// it grows), and a deep document written out again.
TEST(JsonText, AHostileDeepTextIsRefusedWithoutRecursing) {
    const std::string brackets(200000, '[');
    const std::string text = "{\"result\":" + brackets + std::string(200000, ']') + ",\"code\":1}";
    EXPECT_THROW(ParseJson(text), Json::parse_error);
    EXPECT_TRUE(ParseJson(brackets, false).is_discarded());
}

TEST(JsonText, BracketsInsideStringsDoNotCount) {
    const std::string inString = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
    EXPECT_EQ(common::JsonDepthExceededAt(inString), std::string::npos);
    EXPECT_EQ(ParseJson(inString)["a"].get<std::string>().size(), 2001u);
    // An escaped backslash ends before the quote: the string closes there.
    const std::string closes = "[\"\\\\\"," + std::string(300, '[') + std::string(300, ']') + "]";
    EXPECT_NE(common::JsonDepthExceededAt(closes), std::string::npos);
}

}  // namespace
