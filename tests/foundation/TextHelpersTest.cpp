/*
 * Checks the UTF-16 helpers, the exception texts and the JSON path lookup on small literal inputs.
 * The UTF-16 cases count code units, not bytes or characters, and require broken input to turn
 * into U+FFFD rather than an error. The JSON cases separate a path that is well formed but finds
 * nothing, which gives an empty result, from a malformed one, which throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/JsonPath.h"
#include "foundation/errors.h"
#include "foundation/text/Utf16.h"

using namespace foundation;
using namespace foundation::text;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
const std::string kHan = "\xE4\xB8\xAD";       // U+4E2D, one unit
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf16, RoundTripsEveryPlane) {
    // The explicit length keeps the embedded NUL, at which a plain literal would end. The units
    // are a, é, the Han character, two for the emoji, NUL and z: seven, with the pair at indices 3
    // and 4.
    const std::string text = "a\xC3\xA9" + kHan + kGrin + std::string("\0z", 2);
    const std::u16string units = ToUtf16(text);
    ASSERT_EQ(units.size(), 7u);
    EXPECT_EQ(units[3], 0xD83D);
    EXPECT_EQ(units[4], 0xDE00);
    EXPECT_EQ(FromUtf16(units), text);
    EXPECT_EQ(Utf16Length(text), 7u);
}

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(FromUtf16(ToUtf16("a\xFF" "b")), "a" + kFffd + "b");
    EXPECT_EQ(FromUtf16(ToUtf16("\xED\xA0\x80")), kFffd + kFffd + kFffd);  // encoded surrogate
    EXPECT_EQ(FromUtf16(ToUtf16("\xC0\xAF")), kFffd + kFffd);              // overlong
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800))), kFffd);
    // A low half before a high half is no pair, so each is replaced on its own.
    EXPECT_EQ(FromUtf16(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), kFffd + kFffd);
    EXPECT_EQ(Utf16Length("\xE4\xB8"), 2u);  // truncated sequence: one unit per byte
}

TEST(Utf16, CutCountsCodeUnits) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // The emoji takes two units: in "a", emoji, "b" a limit of 3 keeps the whole pair, while 2
    // leaves a lone high half that becomes U+FFFD.
    const Case cases[] = {
        {"hello", 5, "hello"},
        {"hello", 4, "hell"},
        {"hello", 0, ""},
        {kHan + kHan + kHan, 2, kHan + kHan},
        {"a" + kGrin + "b", 3, "a" + kGrin},
        {"a" + kGrin + "b", 2, "a" + kFffd},  // the cut falls inside the pair
        {"a" + kGrin, 1, "a"},
        {kGrin, 10, kGrin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16Cut(c.in, c.max), c.out) << c.in << " / " << c.max;
        // U+FFFD is itself one unit, so replacing a split half cannot push the result over the
        // limit.
        EXPECT_LE(Utf16Length(Utf16Cut(c.in, c.max)), c.max);
    }
}

TEST(Utf16, MaskKeepsOnlyTheLastFourUnits) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Text of four units or fewer is masked completely. Three emoji are six units, so two are
    // masked and the last four form two whole emoji.
    const Case cases[] = {
        {"", ""},
        {"abc", "***"},
        {"abcd", "****"},
        {"abcde", "*bcde"},
        {"token-123456", "********3456"},
        {kHan + kHan + "abcd", "**abcd"},
        {"x" + kGrin + "abc", "**" + kFffd + "abc"},  // the pair's high half is masked, the low half is lost
        {kGrin + kGrin + kGrin, "**" + kGrin + kGrin},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskAllButLast4(c.in), c.out) << c.in;
}

TEST(Errors, FullTextNamesKindAndInnerChain) {
    try {
        try {
            throw InvalidDataError("bad bytes");
        } catch (...) {
            throw CreationError("could not build", std::current_exception());
        }
    } catch (const CreationError& e) {
        EXPECT_EQ(e.InnerMessage(), "bad bytes");
        EXPECT_EQ(FullText(e), "CreationError: could not build ---> InvalidDataError: bad bytes");
        const std::exception& base = e;
        EXPECT_NE(dynamic_cast<const Error*>(&base), nullptr);
    }
    // Exceptions from outside the project are named by their standard type, and a null pointer
    // gives empty text.
    EXPECT_EQ(FullText(std::make_exception_ptr(std::out_of_range("idx"))), "std::out_of_range: idx");
    EXPECT_EQ(FullText(std::exception_ptr{}), "");
}

TEST(JsonPath, SelectsMembersIndicesAndQuotedNames) {
    const Json doc = Json::parse(R"({"urls":{"cdn":"http://c/","global":null},"list":[{"n":1},{"n":2}],
        "a.b":"dotted","PLATFORM":"p1","num":3})");
    EXPECT_EQ(SelectString(doc, "$.urls.cdn"), "http://c/");
    // A null value and a missing member look the same to SelectString.
    EXPECT_EQ(SelectString(doc, "$.urls.global"), std::nullopt);
    EXPECT_EQ(SelectString(doc, "$.urls.missing"), std::nullopt);
    EXPECT_EQ(SelectString(doc, "$.num"), "3");
    EXPECT_EQ(SelectValue(doc, "$.list[1].n"), Json(2));
    // An index past the end, a member of a string and an index into an object all find nothing,
    // without throwing.
    EXPECT_EQ(SelectToken(doc, "$.list[2]"), nullptr);
    EXPECT_EQ(SelectToken(doc, "$.PLATFORM.x"), nullptr);
    EXPECT_EQ(SelectToken(doc, "$.urls[0]"), nullptr);
    EXPECT_EQ(SelectString(doc, "$['a.b']"), "dotted");
    // The result points into the document itself and is no copy, which is what lets the assignment
    // below change it.
    EXPECT_EQ(SelectToken(doc, "$"), &doc);

    Json mutableDoc = doc;
    *SelectToken(mutableDoc, "$.list[0].n") = 7;
    EXPECT_EQ(mutableDoc["list"][0]["n"], 7);
}

TEST(JsonPath, MalformedPathsAreRejected) {
    const Json doc = Json::object();
    // The document is empty, so the syntax is judged even where there is nothing to select.
    for (const char* bad : {"", "urls", "$.", "$..a", "$[x]", "$[1", "$['a]", "$a"}) {
        EXPECT_THROW(SelectToken(doc, bad), InvalidDataError) << bad;
    }
}

}  // namespace
