/*
 * Checks the interface metadata payload from both ends: its encoding and decoding as text, and its
 * registration against the app library loaded in this process. The payload made by the build is
 * the valid starting point; refusal cases change a decoded copy and encode it again, or hand over
 * literal text. Registration is kept outside the tests and a library registers once, so a test
 * that expects Ok needs a state where liblantern.so is not registered yet.
 */
#include "platform/hotupdate/Metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Payloads.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/ModuleApi.h"

using namespace platform::hotupdate;
using namespace hotupdate_test;

namespace {

// Throws where a test would use ASSERT, because the fatal gtest macros need a function that
// returns void; the exception still fails the calling test.
InterfaceMetadata BuiltPayload() {
    auto bytes = ReadFile(PayloadFile(kAotKey));
    auto metadata = DecodeMetadata(bytes);
    if (!metadata) throw std::runtime_error("the built metadata payload does not decode");
    return *metadata;
}

MetadataResult RegisterText(const std::string& text, MetadataMode mode) {
    return RegisterSupplementaryMetadata(FromText(text), mode);
}

TEST(Metadata, BuiltPayloadDescribesTheLoadedLibraryExactly) {
    InterfaceMetadata payload = BuiltPayload();
    EXPECT_EQ(payload.library, "liblantern.so");
    EXPECT_EQ(payload.interfaceVersion, kAppInterfaceVersion);

    // The build reads the library file; the runtime reads the image loaded in this process.
    const AppLibrary* library = FindAppLibrary("liblantern.so");
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(library, nullptr);
    const auto& loaded = library->Symbols();
    // The payload holds a list and the library a set, so the list is turned into a set of the same
    // type; order and repeated names do not count in the comparison.
    std::set<std::string, std::less<>> fromPayload(payload.symbols.begin(), payload.symbols.end());
    EXPECT_EQ(fromPayload, loaded);
    // Two empty sets would be equal as well, so one known function,
    // platform::hotupdate::HostAnchor(), and a minimum size show that the table was really read.
    EXPECT_TRUE(loaded.count("_ZN8platform9hotupdate10HostAnchorEv"));
    EXPECT_GT(loaded.size(), 100u);
}

// The one-symbol lookup answers as the table: every exported definition, and nothing the library only
// uses (its imports from the C and C++ libraries) or does not have.
TEST(Metadata, LibraryDefinesExactlyTheSymbolsOfItsTable) {
    const AppLibrary* library = FindAppLibrary("liblantern.so");
    ASSERT_NE(library, nullptr);
    for (const auto& s : library->Symbols()) EXPECT_TRUE(library->Defines(s)) << s;
    // malloc, operator delete (_ZdlPv) and std::terminate come from the C and C++ libraries, so an
    // answer of true would mean that imports are counted as definitions.
    for (const char* s : {"malloc", "_ZdlPv", "_ZSt9terminatev", "_ZN7Lantern12NotInTheAppEv", ""})
        EXPECT_FALSE(library->Defines(s)) << s;
}

TEST(Metadata, BuiltPayloadRegistersConsistentlyAndOnlyOnce) {
    auto bytes = ReadFile(PayloadFile(kAotKey));
    std::string detail;
    EXPECT_EQ(RegisterSupplementaryMetadata(bytes, MetadataMode::Consistent, &detail), MetadataResult::Ok) << detail;
    // Fatal, because the next line dereferences the result of the lookup.
    ASSERT_TRUE(IsMetadataRegistered("liblantern.so"));
    EXPECT_EQ(FindRegisteredMetadata("liblantern.so")->mode, MetadataMode::Consistent);
    // The same bytes are refused even under another mode: a library that is registered keeps its
    // first registration.
    EXPECT_EQ(RegisterSupplementaryMetadata(bytes, MetadataMode::Superset, &detail), MetadataResult::AlreadyRegistered);
    EXPECT_NE(detail.find("already registered"), std::string::npos) << detail;
}

TEST(Metadata, RefusedPayloadsAnswerTheirCodeAndRegisterNothing) {
    InterfaceMetadata real = BuiltPayload();
    // Applies one change to a fresh copy of the real payload and encodes it, so the cases do not
    // influence each other and each differs from a valid payload in one point.
    auto with = [&](auto change) {
        InterfaceMetadata copy = real;
        change(copy);
        return EncodeMetadata(copy);
    };
    // Used twice below: Consistent mode refuses the additional symbol with SymbolsMissing,
    // Superset mode accepts it.
    std::string withExtra = with([](InterfaceMetadata& m) { m.symbols.push_back("_ZN7Lantern12NotInTheAppEv"); });
    struct Case {
        const char* what;
        std::string text;
        MetadataMode mode;
        MetadataResult expected;
    };
    // The format number is judged before the other members: the "newer format" text has no library
    // or symbols, yet the answer is UnsupportedFormat and not NotMetadata.
    const Case cases[] = {
        {"garbage", "\x7f\x45\x4c\x46 not metadata", MetadataMode::Superset, MetadataResult::NotMetadata},
        {"empty", "", MetadataMode::Superset, MetadataResult::NotMetadata},
        {"magic then broken JSON", "LANTERN-METADATA\n{\"format\": 1, ", MetadataMode::Superset, MetadataResult::NotMetadata},
        {"symbols not texts", "LANTERN-METADATA\n{\"format\":1,\"library\":\"liblantern.so\",\"interfaceVersion\":\"1\",\"symbols\":[1]}",
         MetadataMode::Superset, MetadataResult::NotMetadata},
        {"newer format", "LANTERN-METADATA\n{\"format\":2}", MetadataMode::Superset, MetadataResult::UnsupportedFormat},
        {"other library", with([](InterfaceMetadata& m) { m.library = "libother.so"; }), MetadataMode::Superset,
         MetadataResult::UnknownLibrary},
        {"other version", with([](InterfaceMetadata& m) { m.interfaceVersion = "999"; }), MetadataMode::Superset,
         MetadataResult::VersionMismatch},
        {"consistent with a symbol the library lacks", withExtra, MetadataMode::Consistent, MetadataResult::SymbolsMissing},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that the text of an earlier case cannot satisfy the check
        // that every refusal explains itself.
        std::string detail;
        EXPECT_EQ(RegisterSupplementaryMetadata(FromText(c.text), c.mode, &detail), c.expected) << c.what;
        EXPECT_FALSE(detail.empty()) << c.what;
        // Checked after each case, so a refusal that registers something is reported under its own
        // name.
        EXPECT_FALSE(IsMetadataRegistered("liblantern.so")) << c.what;
    }
    // The refusals left nothing behind: a super-set payload covering more than the library registers.
    EXPECT_EQ(RegisterText(withExtra, MetadataMode::Superset), MetadataResult::Ok);
    // The registered symbols are those of the payload, including the one the library lacks, not
    // just the part both have in common.
    EXPECT_TRUE(FindRegisteredMetadata("liblantern.so")->symbols.count("_ZN7Lantern12NotInTheAppEv"));
}

TEST(Metadata, CodesModesAndOperationHaveNames) {
    const std::pair<MetadataResult, const char*> codes[] = {
        {MetadataResult::Ok, "OK"}, {MetadataResult::NotMetadata, "NOT_METADATA"},
        {MetadataResult::UnsupportedFormat, "UNSUPPORTED_FORMAT"}, {MetadataResult::UnknownLibrary, "UNKNOWN_LIBRARY"},
        {MetadataResult::VersionMismatch, "VERSION_MISMATCH"}, {MetadataResult::SymbolsMissing, "SYMBOLS_MISSING"},
        {MetadataResult::AlreadyRegistered, "ALREADY_REGISTERED"}};
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    for (auto [code, name] : codes) EXPECT_STREQ(ToString(code), name);
    EXPECT_STREQ(ToString(MetadataMode::Superset), "Superset");
    EXPECT_STREQ(ToString(MetadataMode::Consistent), "Consistent");
    EXPECT_STREQ(kRegisterMetadataOperation, "RegisterSupplementaryMetadata");
}

TEST(Metadata, PayloadRoundTripsThroughItsEncoding) {
    // The last symbol holds non-ASCII text, so its UTF-8 bytes must survive the JSON step;
    // comparing the lists also checks the order of the symbols.
    InterfaceMetadata metadata{"liblantern.so", "1", {"a", "_ZN1b1cEv", "ünï"}};
    std::string text = EncodeMetadata(metadata);
    auto back = DecodeMetadata(FromText(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->library, metadata.library);
    EXPECT_EQ(back->interfaceVersion, metadata.interfaceVersion);
    EXPECT_EQ(back->symbols, metadata.symbols);
}

// The encoder's own compact layout is read in one pass; every other shape of valid JSON goes to the full
// reader, so spacing, key order, escapes and repeated keys decode alike, and every broken shape is refused.
TEST(Metadata, DecodingDependsOnTheJsonNotOnItsLayout) {
    // The decoder expects this line in front of the JSON, so it is added to every case and the
    // refusals below come from the JSON alone.
    const std::string head = "LANTERN-METADATA\n";
    const std::vector<std::string> symbols{"_ZN1a1bEv", "c"};
    struct Case {
        const char* what;
        std::string json;
        std::optional<MetadataResult> failure;  // none: decodes to liblantern.so, "1", symbols
    };
    const Case cases[] = {
        {"compact", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":["_ZN1a1bEv","c"]})", {}},
        {"compact with a trailing newline", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":["_ZN1a1bEv","c"]})" "\n", {}},
        {"spaced", R"( { "format" : 1 , "library" : "liblantern.so" , "interfaceVersion" : "1" , "symbols" : [ "_ZN1a1bEv" , "c" ] } )", {}},
        {"other key order", R"({"symbols":["_ZN1a1bEv","c"],"interfaceVersion":"1","library":"liblantern.so","format":1})", {}},
        {"escaped texts", R"({"format":1,"library":"liblantern\u002eso","interfaceVersion":"\u0031","symbols":["_ZN1a1bEv","\u0063"]})", {}},
        {"an unknown member", R"({"format":1,"note":{"x":[1,"y"]},"library":"liblantern.so","interfaceVersion":"1","symbols":["_ZN1a1bEv","c"]})", {}},
        {"a repeated key, last wins", R"({"format":1,"library":"x","library":"liblantern.so","interfaceVersion":"1","symbols":["z"],"symbols":["_ZN1a1bEv","c"]})", {}},
        {"trailing garbage", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":["_ZN1a1bEv","c"]} x)", MetadataResult::NotMetadata},
        {"cut short", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":["_ZN1a1bEv","c")", MetadataResult::NotMetadata},
        {"a control character in a text", "{\"format\":1,\"library\":\"lib\x01\",\"interfaceVersion\":\"1\",\"symbols\":[]}", MetadataResult::NotMetadata},
        {"invalid UTF-8", "{\"format\":1,\"library\":\"\xff\",\"interfaceVersion\":\"1\",\"symbols\":[]}", MetadataResult::NotMetadata},
        {"a nested list of symbols", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":[["c"]]})", MetadataResult::NotMetadata},
        {"symbols an object", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1","symbols":{"c":1}})", MetadataResult::NotMetadata},
        {"library a number", R"({"format":1,"library":7,"interfaceVersion":"1","symbols":[]})", MetadataResult::NotMetadata},
        {"no symbols", R"({"format":1,"library":"liblantern.so","interfaceVersion":"1"})", MetadataResult::NotMetadata},
        {"format a text", R"({"format":"1","library":"liblantern.so","interfaceVersion":"1","symbols":[]})", MetadataResult::NotMetadata},
        {"format 1.5", R"({"format":1.5,"library":"liblantern.so","interfaceVersion":"1","symbols":[]})", MetadataResult::NotMetadata},
        {"format 10", R"({"format":10,"library":"liblantern.so","interfaceVersion":"1","symbols":[]})", MetadataResult::UnsupportedFormat},
        {"a list at the top", R"([{"format":1}])", MetadataResult::NotMetadata},
    };
    for (const auto& c : cases) {
        // Starts as Ok, which no failing case expects, so a decoder that refuses without setting a
        // reason is caught.
        MetadataResult failure = MetadataResult::Ok;
        auto metadata = DecodeMetadata(FromText(head + c.json), &failure);
        if (c.failure) {
            EXPECT_FALSE(metadata) << c.what;
            EXPECT_EQ(failure, *c.failure) << c.what;
            // A refused case has no metadata to look at, so the checks on the decoded content are
            // skipped.
            continue;
        }
        ASSERT_TRUE(metadata) << c.what;
        EXPECT_EQ(metadata->library, "liblantern.so") << c.what;
        EXPECT_EQ(metadata->interfaceVersion, "1") << c.what;
        EXPECT_EQ(metadata->symbols, symbols) << c.what;
    }
}

}  // namespace
