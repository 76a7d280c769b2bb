/*
 * Checks the text helpers that turn UTF-8 into UTF-16 code units and back, the text built from
 * nested errors, and lookups by JSON path. Non-ASCII input is written as byte escapes, so expected
 * unit counts can be worked out by hand. Ill-formed text is expected to become U+FFFD rather than
 * to throw, unless the caller asks for surrogates to be kept. In the path tests a lookup that
 * finds nothing gives null or nullopt, while a path with bad syntax throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/JsonPath.h"
#include "common/Error.h"
#include "common/Utf.h"

using namespace foundation;
using namespace foundation::text;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
const std::string kHan = "\xE4\xB8\xAD";       // U+4E2D, one unit
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf16, RoundTripsEveryPlane) {
    // The length 2 keeps the embedded NUL, which a plain literal would lose. The units are a, é,
    // the Han character, two for the emoji, NUL and z: seven.
    const std::string text = "a\xC3\xA9" + kHan + kGrin + std::string("\0z", 2);
    const std::u16string units = ToUtf16(text);
    ASSERT_EQ(units.size(), 7u);
    // 0x1F600 minus 0x10000 is 0xF600. Its upper bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    EXPECT_EQ(units[3], 0xD83D);
    EXPECT_EQ(units[4], 0xDE00);
    EXPECT_EQ(FromUtf16(units), text);
    EXPECT_EQ(Utf16Length(text), 7u);
    const std::string ascii("{\"code\":1}\0tail", 15);
    EXPECT_EQ(ToUtf16(ascii), std::u16string(u"{\"code\":1}\0tail", 15));
    EXPECT_EQ(FromUtf16(ToUtf16(ascii)), ascii);
    EXPECT_EQ(FromUtf16(ToUtf16(ascii + kHan)), ascii + kHan);  // a long ASCII run, then the rest
}

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit after it, so b would
    // otherwise become part of the escape.
    EXPECT_EQ(FromUtf16(ToUtf16("a\xFF" "b")), "a" + kFffd + "b");
    EXPECT_EQ(FromUtf16(ToUtf16("\xED\xA0\x80")), kFffd + kFffd + kFffd);  // encoded surrogate
    EXPECT_EQ(FromUtf16(ToUtf16("\xC0\xAF")), kFffd + kFffd);              // overlong
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800))), kFffd);
    // A low half before a high half is no pair, so each is replaced separately.
    EXPECT_EQ(FromUtf16(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), kFffd + kFffd);
    EXPECT_EQ(Utf16Length("\xE4\xB8"), 2u);  // truncated sequence: one unit per byte
}

TEST(Utf16, CutCountsCodeUnits) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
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
        // A halved pair still fits the limit, because its replacement character counts as one
        // unit.
        EXPECT_LE(Utf16Length(Utf16Cut(c.in, c.max)), c.max);
    }
}

TEST(Utf16, MaskKeepsOnlyTheLastFourUnits) {
    struct Case {
        std::string in;
        std::string out;
    };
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
    // Stars count UTF-16 units, not bytes: two Han characters plus abcd are ten bytes but six
    // units, so two stars. Text of four units or fewer is masked whole, so a short secret never
    // shows.
    for (const Case& c : cases) EXPECT_EQ(MaskAllButLast4(c.in), c.out) << c.in;
}

TEST(Utf8, OneDecoderReadsSurrogateFormsOnlyWhenAsked) {
    struct Case {
        std::string bytes;
        bool valid;                      // well-formed UTF-8
        std::u16string asUnits;          // units with surrogate forms read as units
    };
    const std::vector<Case> cases = {
        {"a\xC3\xA9", true, u"a\u00E9"},
        {kGrin, true, u"\U0001F600"},
        {kFffd, true, u"\uFFFD"},                    // U+FFFD itself is valid input
        {"\xED\xA0\x80", false, u"\xD800"},         // a lone high surrogate's three-byte form
        {"\xED\xBF\xBF", false, u"\xDFFF"},
        {"\xC0\x80", false, u"\uFFFD\uFFFD"},        // overlong NUL
        {"\xE0\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98", false, u"\uFFFD\uFFFD\uFFFD"},           // truncated
        {"\x80x", false, u"\uFFFDx"},
        {"\xFFx", false, u"\uFFFDx"},
    };
    for (const auto& c : cases) {
        // Validity stays strict: the three-byte form of a surrogate is reported invalid even
        // though the reader below can return it as a unit.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
        std::u16string units;
        ForEachUtf16Unit(c.bytes, [&](char16_t u) { units.push_back(u); }, SurrogateForms::Units);
        EXPECT_EQ(units, c.asUnits) << c.bytes;
        // Read strictly, a surrogate form is three invalid bytes.
        if (c.bytes.rfind("\xED\xA0", 0) == 0) {
            EXPECT_EQ(ToUtf16(c.bytes), u"\uFFFD\uFFFD\uFFFD");
        }
    }
}

TEST(Utf8, LoneSurrogatesSurviveARoundTripOnlyWhenKept) {
    const std::u16string lone = u"a\xD800" u"b\xDC00";
    const std::string kept = FromUtf16(lone, LoneSurrogates::Keep);
    EXPECT_EQ(kept, "a\xED\xA0\x80" "b\xED\xB0\x80");
    std::u16string back;
    ForEachUtf16Unit(kept, [&](char16_t u) { back.push_back(u); }, SurrogateForms::Units);
    EXPECT_EQ(back, lone);
    EXPECT_EQ(FromUtf16(lone), "a" + kFffd + "b" + kFffd);
    // A proper pair is one code point either way.
    EXPECT_EQ(FromUtf16(u"\xD83D\xDE00", LoneSurrogates::Keep), kGrin);
}

TEST(Errors, FullTextNamesKindAndInnerChain) {
    try {
        try {
            throw InvalidDataError("bad bytes");
        } catch (...) {
            // The inner exception must be captured inside the handler, since current_exception is
            // null once no exception is being handled.
            throw CreationError("could not build", std::current_exception());
        }
    } catch (const CreationError& e) {
        EXPECT_EQ(e.InnerMessage(), "bad bytes");
        EXPECT_EQ(FullText(e), "CreationError: could not build ---> InvalidDataError: bad bytes");
        const std::exception& base = e;
        EXPECT_NE(dynamic_cast<const Error*>(&base), nullptr);
    }
    EXPECT_EQ(FullText(std::make_exception_ptr(std::out_of_range("idx"))), "std::out_of_range: idx");
    EXPECT_EQ(FullText(std::exception_ptr{}), "");
}

TEST(JsonPath, SelectsMembersIndicesAndQuotedNames) {
    const Json doc = Json::parse(R"({"urls":{"cdn":"http://c/","global":null},"list":[{"n":1},{"n":2}],
        "a.b":"dotted","PLATFORM":"p1","num":3})");
    EXPECT_EQ(SelectString(doc, "$.urls.cdn"), "http://c/");
    // A JSON null and a missing member give the same nullopt, so callers cannot tell them apart
    // here.
    EXPECT_EQ(SelectString(doc, "$.urls.global"), std::nullopt);
    EXPECT_EQ(SelectString(doc, "$.urls.missing"), std::nullopt);
    EXPECT_EQ(SelectString(doc, "$.num"), "3");
    EXPECT_EQ(SelectValue(doc, "$.list[1].n"), Json(2));
    EXPECT_EQ(SelectToken(doc, "$.list[2]"), nullptr);
    // Stepping into a string, or indexing an object, counts as not found and does not throw.
    EXPECT_EQ(SelectToken(doc, "$.PLATFORM.x"), nullptr);
    EXPECT_EQ(SelectToken(doc, "$.urls[0]"), nullptr);
    EXPECT_EQ(SelectString(doc, "$['a.b']"), "dotted");
    EXPECT_EQ(SelectToken(doc, "$"), &doc);

    // The mutable overload returns a pointer into the tree, so writing through it changes the
    // document itself.
    Json mutableDoc = doc;
    *SelectToken(mutableDoc, "$.list[0].n") = 7;
    EXPECT_EQ(mutableDoc["list"][0]["n"], 7);
}

TEST(JsonPath, MalformedPathsAreRejected) {
    // On an empty object a well-formed path would merely find nothing, so a throw here can only
    // come from the path's syntax.
    const Json doc = Json::object();
    for (const char* bad : {"", "urls", "$.", "$..a", "$[x]", "$[1", "$['a]", "$a"}) {
        EXPECT_THROW(SelectToken(doc, bad), InvalidDataError) << bad;
    }
}

}  // namespace
