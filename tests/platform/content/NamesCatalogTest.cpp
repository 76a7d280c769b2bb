/*
 * Runs the name and key checks first, then the three parsers: catalog, hash file and settings. The
 * good path parses a text, reads fields and looks up keys, then writes the object out and parses
 * it again to compare the two texts. The bad path starts from ValidCatalog, changes one thing, and
 * reads the resulting FormatError message through ParseError. Nothing is shared between tests but
 * the constant digest, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/content/Catalog.h"
#include "platform/content/Errors.h"
#include "platform/content/Names.h"

using namespace platform::content;
using Json = nlohmann::ordered_json;

TEST(ContentNames, PathComponentsThatCouldLeaveTheCacheAreRefused) {
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // end at "a" and be a good name. The 201-character name pairs with the 200-character one below
    // to pin the length limit from both sides.
    for (std::string bad : std::vector<std::string>{"", ".", "..", "../x", "/abs", "a/b", "a\\b", ".hidden", std::string("a\0b", 3), "a b",
                            "x:y", std::string(201, 'a')})
        EXPECT_FALSE(IsSafeName(bad)) << Printable(bad);
    for (std::string good : std::vector<std::string>{"main", "code_0123abcd.bundle", "A-1.2", std::string(200, 'a')})
        EXPECT_TRUE(IsSafeName(good)) << good;
}

TEST(ContentNames, KeysMayHoldFoldersButNoTraversal) {
    // Refused keys include those with an empty segment (leading, trailing or doubled slash), a "."
    // or ".." segment, a backslash or a control character.
    for (std::string bad : std::vector<std::string>{"", "/Assets/x", "Assets/../x", "Assets//x", "Assets/./x", "Assets/x/", "..",
                            "Assets\\x", std::string("As\0x", 4), "a\nb"})
        EXPECT_FALSE(IsSafeKey(bad)) << Printable(bad);
    // Dots are refused as a whole segment, not as a substring: "a..b/c" splits into "a..b" and
    // "c", and neither is "..". Non-ASCII text is accepted too.
    for (std::string good : std::vector<std::string>{"Assets/_Project/Res/HotGame/GameMain.dll.bytes", "Local", "a..b/c", "中文/键"})
        EXPECT_TRUE(IsSafeKey(good)) << good;
}

namespace {
// Parentheses give 64 copies of 'a', the length a digest must have. Braces would choose the
// initializer-list constructor and give a two-character string.
const std::string kSha(64, 'a');

// Some fields are left out on purpose to exercise defaults: boot.bundle has no "remote" and the
// first asset has no "type". Tests edit entries by index, so the order of bundles, assets and
// scenes matters here.
Json ValidCatalog() {
    return Json{{"format", 1},
                {"id", "main"},
                {"version", "7"},
                {"bundles",
                 {{{"name", "code.bundle"}, {"loadPath", "P/code.bundle"}, {"size", 10}, {"sha256", kSha}, {"remote", true}},
                  {{"name", "boot.bundle"}, {"loadPath", "{RuntimePath}/boot.bundle"}, {"size", 3}, {"sha256", kSha}}}},
                {"assets",
                 {{{"key", "Assets/A.dll.bytes"}, {"bundle", "code.bundle"}, {"labels", {"Loading"}}},
                  {{"key", "Assets/B.txt"}, {"bundle", "boot.bundle"}, {"type", "text"}, {"labels", {"Local", "Loading"}}}}},
                {"scenes", {{{"key", "Assets/S.scene"}, {"bundle", "boot.bundle"}, {"builder", "S"}, {"labels", {"Local"}}}}}};
}

// Returns an empty string when the text is accepted, which then fails both message checks in the
// caller. Any other exception type passes through and fails the test.
std::string ParseError(const std::string& text) {
    try {
        Catalog::Parse(text, "catalog_main.json");
    } catch (const FormatError& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(ContentCatalog, ReadsWritesAndResolvesKeysAndLabels) {
    Catalog c = Catalog::Parse(ValidCatalog().dump(), "test");
    EXPECT_EQ(c.id, "main");
    EXPECT_EQ(c.version, "7");
    // ASSERT rather than EXPECT, because the lines below index into the vector.
    ASSERT_EQ(c.bundles.size(), 2u);
    EXPECT_TRUE(c.bundles[0].remote);
    EXPECT_FALSE(c.bundles[1].remote);
    // The fixture gives this asset no type, so "bytes" is a value the parsed catalog supplies
    // itself.
    EXPECT_EQ(c.FindAsset("Assets/A.dll.bytes")->type, "bytes");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The bundles come in the order of the assets that carry the label.
    EXPECT_EQ(c.BundlesForKey("Loading"), (std::vector<std::string>{"code.bundle", "boot.bundle"}));
    // Both Assets/B.txt and the scene carry "Local" and both live in boot.bundle, yet the bundle
    // is returned once.
    EXPECT_EQ(c.BundlesForKey("Local"), (std::vector<std::string>{"boot.bundle"}));
    EXPECT_EQ(c.BundlesForKey("Assets/S.scene"), (std::vector<std::string>{"boot.bundle"}));
    EXPECT_TRUE(c.BundlesForKey("Unknown").empty());
    EXPECT_EQ(c.AssetsForKey("Loading"), (std::vector<std::string>{"Assets/A.dll.bytes", "Assets/B.txt"}));

    // Compares texts instead of fields, so a value lost or changed by writing and reading shows
    // up. The differing source names "test" and "again" must not reach the output.
    Catalog again = Catalog::Parse(c.ToJson(), "again");
    EXPECT_EQ(again.ToJson(), c.ToJson());
    EXPECT_EQ(again.FindScene("Assets/S.scene")->builder, "S");
}

TEST(ContentCatalog, BadCatalogsAreRefusedWithAMessageSayingWhy) {
    std::string full = ValidCatalog().dump();
    struct Case {
        std::string name;
        std::string text;
        std::string expect;
    };
    // Builds a new catalog for each call, so an edit cannot leak into the next case and each
    // message has a single cause.
    auto with = [](auto edit) {
        Json j = ValidCatalog();
        edit(j);
        return j.dump();
    };
    // Each expected text is a fragment of the message. Assets and scenes share one key space, so a
    // scene that reuses "Assets/B.txt" counts as listed twice. In the NUL case the message must
    // show the byte escaped as \x00 instead of raw.
    std::vector<Case> cases = {
        {"truncated", full.substr(0, full.size() / 2), "is not valid JSON"},
        {"empty", "", "is not valid JSON"},
        {"array", "[]", "is not a JSON object"},
        {"format", with([](Json& j) { j["format"] = 2; }), "has format 2"},
        {"traversal bundle", with([](Json& j) { j["bundles"][0]["name"] = "../../etc/passwd"; }), "is not a safe name"},
        {"absolute bundle", with([](Json& j) { j["bundles"][0]["name"] = "/tmp/x"; }), "is not a safe name"},
        {"separator bundle", with([](Json& j) { j["bundles"][0]["name"] = "a/b"; }), "is not a safe name"},
        {"nul bundle", with([](Json& j) { j["bundles"][0]["name"] = std::string("a\0b", 3); }), "a\\x00b"},
        {"unsafe id", with([](Json& j) { j["id"] = ".."; }), "catalog id '..' is not a safe name"},
        {"traversal key", with([](Json& j) { j["assets"][0]["key"] = "Assets/../../x"; }), "is not a valid key"},
        {"bad sha", with([](Json& j) { j["bundles"][0]["sha256"] = "ABC"; }), "sha256 that is not 64"},
        {"negative size", with([](Json& j) { j["bundles"][0]["size"] = -1; }), "size that is not a whole number"},
        {"string size", with([](Json& j) { j["bundles"][0]["size"] = "10"; }), "size that is not a whole number"},
        {"dangling", with([](Json& j) { j["assets"][0]["bundle"] = "nope"; }), "names bundle 'nope', which is not listed"},
        {"duplicate bundle", with([](Json& j) { j["bundles"][1]["name"] = "code.bundle"; }), "listed twice"},
        {"duplicate asset", with([](Json& j) { j["assets"][1]["key"] = "Assets/A.dll.bytes"; }), "listed twice"},
        {"scene shadows asset", with([](Json& j) { j["scenes"][0]["key"] = "Assets/B.txt"; }), "listed twice"},
        {"no load path", with([](Json& j) { j["bundles"][0].erase("loadPath"); }), "has no \"loadPath\""},
        {"label type", with([](Json& j) { j["assets"][0]["labels"] = {1}; }), "label that is not"},
    };
    for (const auto& c : cases) {
        std::string error = ParseError(c.text);
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        // rfind with position 0 can match at the start alone, so this is a "starts with" test: the
        // message must open with the source name that ParseError passed in.
        EXPECT_EQ(error.rfind("catalog_main.json", 0), 0u) << c.name << ": " << error;
    }
}

TEST(ContentCatalog, HashFileCarriesDigestAndOptionalSignature) {
    CatalogHashFile plain = CatalogHashFile::Parse(kSha + "\n", "h");
    EXPECT_EQ(plain.sha256, kSha);
    EXPECT_FALSE(plain.signature);
    // Windows line endings are accepted, and the carriage return must not end up in the digest or
    // the signature.
    CatalogHashFile signed_ = CatalogHashFile::Parse(kSha + "\r\ned25519 c2ln\r\n", "h");
    EXPECT_EQ(signed_.signature.value(), "c2ln");
    EXPECT_EQ(CatalogHashFile::Parse(signed_.ToText(), "h").ToText(), signed_.ToText());
    // Refused in turn: no text, a first line that is no digest, a second line without the
    // "ed25519" word, a third line, and an HTML error page served in place of the hash file.
    for (std::string bad : std::vector<std::string>{"", "xyz\n", kSha + "\nsig\n", kSha + "\ned25519 a\nmore\n", "<html>404</html>"})
        EXPECT_THROW(CatalogHashFile::Parse(bad, "h"), FormatError) << bad;
}

TEST(ContentCatalog, SettingsListCatalogsAndDeriveTheHashUrl) {
    ContentSettings s = ContentSettings::Parse(
        R"({"catalogs":[{"id":"main","file":"catalog_main.json","remoteUrl":"P/catalog_main.json"}],"maxConcurrentRequests":2})", "s");
    ASSERT_EQ(s.catalogs.size(), 1u);
    // The hash address is the catalog address with its extension swapped: catalog_main.json gives
    // catalog_main.hash.
    EXPECT_EQ(s.catalogs[0].RemoteHashUrl(), "P/catalog_main.hash");
    EXPECT_EQ(s.maxConcurrentRequests, 2);
    EXPECT_EQ(ContentSettings::Parse(s.ToJson(), "again").ToJson(), s.ToJson());
    EXPECT_THROW(ContentSettings::Parse(R"({"catalogs":[{"id":"main","file":"../catalog.json"}]})", "s"), FormatError);
    // Two entries with the same id are refused even though their files differ.
    EXPECT_THROW(ContentSettings::Parse(R"({"catalogs":[{"id":"a","file":"a.json"},{"id":"a","file":"b.json"}]})", "s"), FormatError);
}
