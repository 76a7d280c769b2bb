/*
 * Writes small asset files into a temporary resources folder, checks which text the resource
 * lookup returns for a name, then checks how that text becomes a settings struct. A lookup turns a
 * name into text, the text is parsed to JSON, and the JSON is laid over a struct's own defaults; a
 * failure on the way surfaces as a SettingsError carrying the asset and the key. The resources
 * path is static state shared by the whole process, so the fixture sets it before a test and
 * replaces it afterwards. Tests that pass JSON or text directly need no folder and use plain TEST.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/App.h"
#include "engine/PackagedResources.h"
#include "engine/Settings.h"
#include "support/TempDir.h"

using engine::PackagedResources;
using engine::SettingsError;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Parent folders come first because an ofstream does not create them. Binary mode keeps bytes such
// as the BOM as given. The stream closes when the function returns, so the content has been
// flushed to the file before the caller looks it up.
void WriteFile(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// gtest builds a new fixture object for each test, so dir_ is not shared between tests. SetUp only
// sets the path; the folder itself comes into being with the first WriteFile through Res.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { PackagedResources::SetResourcesPath(dir_ / "resources"); }
    // The path is static and would otherwise outlive this fixture, leaving later tests pointed at
    // its folder. TearDown runs before dir_ is destroyed.
    void TearDown() override { PackagedResources::SetResourcesPath(""); }
    std::string Res(const std::string& name) const { return dir_ / ("resources/" + name); }
    TempDir dir_;
};

// Overlapping names prove the search order: "Both" exists in all three forms and the bare name
// wins, while "TxtOverJson" lacks the bare form, so .txt wins over .json.
TEST_F(ResourcesTest, FindsTheNameThenTxtThenJsonAndMissingIsNone) {
    WriteFile(Res("KovaDebugMode.txt"), "false");
    WriteFile(Res("ModuleConfigOverseasAndroid.json"), "{\"x\":1}");
    WriteFile(Res("Both"), "plain");
    WriteFile(Res("Both.txt"), "txt");
    WriteFile(Res("Both.json"), "json");
    WriteFile(Res("TxtOverJson.txt"), "txt");
    WriteFile(Res("TxtOverJson.json"), "json");
    fs::create_directories(Res("Folder"));  // a folder of that name is no asset
    WriteFile(Res("Folder.json"), "from json");
    WriteFile(Res("Settings/Debug.json"), "nested");
    // The three bytes EF BB BF are a UTF-8 byte order mark; the lookup drops them and gives the
    // four characters "true". A \x escape swallows every hex digit that follows, so text starting
    // with a to f would need a separate literal here.
    WriteFile(Res("Bom.txt"), "\xEF\xBB\xBFtrue");
    WriteFile(Res("Empty.txt"), "");

    EXPECT_EQ(PackagedResources::LoadText("KovaDebugMode"), "false");
    EXPECT_EQ(PackagedResources::LoadText("ModuleConfigOverseasAndroid"), "{\"x\":1}");
    EXPECT_EQ(PackagedResources::LoadText("Both"), "plain");
    EXPECT_EQ(PackagedResources::LoadText("TxtOverJson"), "txt");
    EXPECT_EQ(PackagedResources::LoadText("Folder"), "from json");
    EXPECT_EQ(PackagedResources::LoadText("Settings/Debug"), "nested");
    EXPECT_EQ(PackagedResources::LoadText("Bom"), "true");
    EXPECT_EQ(PackagedResources::LoadText("Empty"), "") << "an empty asset exists; it is not none";
    EXPECT_EQ(PackagedResources::LoadText("Missing"), std::nullopt);
    EXPECT_EQ(PackagedResources::LoadText(""), std::nullopt);
}

TEST_F(ResourcesTest, NamesThatLeaveTheResourcesFolderGiveNone) {
    // The file outside really exists, so a result of none shows that the name was refused and not
    // merely that nothing was there.
    WriteFile(dir_ / "secret.txt", "outside");
    WriteFile(Res("inside.txt"), "inside");
    // The explicit length 8 keeps the NUL: six letters, the NUL and the x. Cut at the NUL, the
    // name would be "inside", which does exist, so the lookup has to treat the name as a whole.
    const std::vector<std::string> names = {"../secret", "../secret.txt", "a/../../secret", dir_ / "secret.txt",
                                            std::string("inside\0x", 8)};
    for (const auto& name : names) {
        EXPECT_EQ(PackagedResources::LoadText(name), std::nullopt) << name;
    }
    // Dots are fine as long as the result stays inside. No folder "a" was created, so the name
    // must be reduced to "inside" as text; opening the raw path would fail on Linux.
    EXPECT_EQ(PackagedResources::LoadText("a/../inside"), "inside");
}

TEST_F(ResourcesTest, DefaultFolderIsResourcesOfTheAppFolder) {
    // SetUp has already set the path to this same folder. That setting has to go first, or the
    // checks below would pass without the app folder playing a part.
    PackagedResources::SetResourcesPath("");
    engine::App::SetAppDir(dir_.Str());
    WriteFile(Res("Default.txt"), "found");
    EXPECT_EQ(PackagedResources::ResourcesPath(), dir_ / "resources");
    EXPECT_EQ(PackagedResources::LoadText("Default"), "found");
}

// ---- settings

enum class Mode { Dev = 1, Online = 2 };
// This registration lets a Mode field be read from the names "Dev" and "Online" as well as from
// numbers. Level has none, so for Quality 2 is accepted and "High" is an error.
LANTERN_SETTINGS_ENUM(Mode, Dev, Online)
enum class Level { Low = 1, High = 2 };  // numbers only

// Defaults that differ from zero and empty text let a test tell a kept default from a field that
// was reset.
struct Inner {
    int Count = 3;
    std::string Label = "inner";
};
LANTERN_SETTINGS(Inner, Count, Label)

struct Sample {
    // The fields cover the supported kinds: booleans, integers, floating point, text, optional,
    // lists, enums, nested structs and raw JSON. The fractions 0.5 and 0.25 are exact in binary,
    // so the tests can compare them with EXPECT_EQ.
    bool EnableHybrid = false;
    bool IsDevelopment = true;
    int Retries = 3;
    std::int64_t Big = -1;
    float Ratio = 0.5f;
    double Precise = 0.25;
    std::string ExternalDebugSettingsUri = "Settings/DebugSettings.json";
    // An optional is the field kind here that accepts null; null for a plain string such as
    // ExternalDebugSettingsUri is an error.
    std::optional<std::string> CDN;
    std::vector<std::string> HybridHotFrameAssemblies = {"default"};
    Mode LoginMode = Mode::Dev;
    Level Quality = Level::Low;
    Inner Nested;
    std::vector<Inner> Items;
    // Starts as an empty object because a default-constructed JSON value would be null.
    nlohmann::ordered_json Extra = nlohmann::ordered_json::object();
};
// The names listed are the JSON keys as well, so renaming a field changes the key that assets must
// use.
LANTERN_SETTINGS(Sample, EnableHybrid, IsDevelopment, Retries, Big, Ratio, Precise, ExternalDebugSettingsUri, CDN,
                 HybridHotFrameAssemblies, LoginMode, Quality, Nested, Items, Extra)

TEST(SettingsTest, AbsentKeysKeepTheStructsDefaults) {
    // One known key and one unknown key: Retries changes from 3 to 9, "Unknown" is ignored without
    // an error, and the other fields stay as the struct declares them.
    auto s = engine::SettingsFromJson<Sample>(nlohmann::ordered_json::parse(R"({"Retries": 9, "Unknown": [1]})"));
    EXPECT_EQ(s.Retries, 9);
    EXPECT_FALSE(s.EnableHybrid);
    EXPECT_TRUE(s.IsDevelopment);
    EXPECT_EQ(s.Ratio, 0.5f);
    EXPECT_EQ(s.ExternalDebugSettingsUri, "Settings/DebugSettings.json");
    EXPECT_EQ(s.CDN, std::nullopt);
    EXPECT_EQ(s.HybridHotFrameAssemblies, std::vector<std::string>{"default"});
    EXPECT_EQ(s.LoginMode, Mode::Dev);
    EXPECT_EQ(s.Nested.Count, 3);

    auto empty = engine::SettingsFromJson<Sample>(nlohmann::ordered_json::object());
    // Sample has no operator==, so whole structs are compared through their JSON form.
    EXPECT_EQ(engine::SettingsToJson(empty), engine::SettingsToJson(Sample{}));
}

TEST(SettingsTest, PresentKeysOverwriteEveryKindOfField) {
    // The numbers are picked to expose narrowing. 9007199254740993 is 2^53 + 1, which a double
    // would round to ...992, and 1e-300 would become 0 in a float. Ratio gets the integer 2 to
    // show that a float field takes whole numbers too.
    auto s = engine::SettingsFromText<Sample>(R"({
        "EnableHybrid": true, "IsDevelopment": false, "Retries": -4, "Big": 9007199254740993,
        "Ratio": 2, "Precise": 1e-300, "ExternalDebugSettingsUri": "x.json", "CDN": "http://127.0.0.1:1/",
        "HybridHotFrameAssemblies": [], "LoginMode": "Online", "Quality": 2,
        "Nested": {"Label": "set"}, "Items": [{"Count": 1}, {}], "Extra": {"any": [true]}
    })");
    EXPECT_TRUE(s.EnableHybrid);
    EXPECT_FALSE(s.IsDevelopment);
    EXPECT_EQ(s.Retries, -4);
    EXPECT_EQ(s.Big, 9007199254740993LL);
    EXPECT_EQ(s.Ratio, 2.0f);
    EXPECT_EQ(s.Precise, 1e-300);
    EXPECT_EQ(s.ExternalDebugSettingsUri, "x.json");
    EXPECT_EQ(s.CDN, "http://127.0.0.1:1/");
    // A present list replaces the default one and is not appended to it: {"default"} becomes
    // empty.
    EXPECT_TRUE(s.HybridHotFrameAssemblies.empty());
    EXPECT_EQ(s.LoginMode, Mode::Online);
    EXPECT_EQ(s.Quality, Level::High);
    EXPECT_EQ(s.Nested.Count, 3) << "absent nested keys keep their defaults";
    EXPECT_EQ(s.Nested.Label, "set");
    ASSERT_EQ(s.Items.size(), 2u);
    EXPECT_EQ(s.Items[0].Count, 1);
    // The second item is {}, so it is a fresh Inner with its own defaults, not a copy of the item
    // before it.
    EXPECT_EQ(s.Items[1].Label, "inner");
    EXPECT_EQ(s.Extra["any"][0], true);

    // Enum names also match without regard to case, and numbers always work; null clears an optional.
    auto t = engine::SettingsFromText<Sample>(R"({"LoginMode": "online", "CDN": null})");
    EXPECT_EQ(t.LoginMode, Mode::Online);
    EXPECT_EQ(t.CDN, std::nullopt);
    EXPECT_EQ(engine::SettingsFromText<Sample>(R"({"LoginMode": 2})").LoginMode, Mode::Online);

    // The JSON form reads back to the same settings.
    EXPECT_EQ(engine::SettingsToJson(engine::SettingsFromJson<Sample>(engine::SettingsToJson(s))),
              engine::SettingsToJson(s));
}

TEST(SettingsTest, WrongTypesNameTheAssetAndTheKey) {
    struct Case {
        std::string json, key;
    };
    // Conversions that C++ would do silently are refused: 1 is no boolean, 1.5 is no integer,
    // 3000000000 exceeds the int maximum 2147483647, and 1e300 fits a double but not a float. The
    // expected key is a path from the root, with a dot before a nested field and a zero-based
    // index for a list item, so the second item's label is "Items[1].Label".
    const std::vector<Case> cases = {
        {R"({"EnableHybrid": "yes"})", "EnableHybrid"},
        {R"({"EnableHybrid": 1})", "EnableHybrid"},
        {R"({"Retries": 1.5})", "Retries"},
        {R"({"Retries": 3000000000})", "Retries"},
        {R"({"Ratio": "0.5"})", "Ratio"},
        {R"({"Ratio": 1e300})", "Ratio"},
        {R"({"ExternalDebugSettingsUri": null})", "ExternalDebugSettingsUri"},
        {R"({"CDN": 5})", "CDN"},
        {R"({"HybridHotFrameAssemblies": "one"})", "HybridHotFrameAssemblies"},
        {R"({"HybridHotFrameAssemblies": ["a", 2]})", "HybridHotFrameAssemblies[1]"},
        {R"({"LoginMode": "Staging"})", "LoginMode"},
        {R"({"Quality": "High"})", "Quality"},
        {R"({"Nested": {"Count": "3"}})", "Nested.Count"},
        {R"({"Items": [{}, {"Label": false}]})", "Items[1].Label"},
    };
    for (const auto& c : cases) {
        try {
            engine::SettingsFromText<Sample>(c.json, "LocalSettings");
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases are
            // still tried.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const SettingsError& e) {
            EXPECT_EQ(e.Asset(), "LocalSettings");
            EXPECT_EQ(e.Key(), c.key) << c.json;
            std::string what = e.what();
            EXPECT_NE(what.find("\"LocalSettings\""), std::string::npos) << what;
            // The quotes are part of the search, so a message naming just "Count" would not pass
            // for "Nested.Count".
            EXPECT_NE(what.find("\"" + c.key + "\""), std::string::npos) << what;
        }
    }
    // The message names the type, not the value (settings may hold keys).
    try {
        engine::SettingsFromText<Sample>(R"({"Retries": "s3cr3t-app-key"})", "AppSettings");
        ADD_FAILURE();
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("expected an integer, got a string"), std::string::npos) << e.what();
    }
}

TEST(SettingsTest, AssetsThatAreNoJsonObjectAreErrorsOfTheWholeAsset) {
    // Two kinds of bad text: "{" and the empty text do not parse, while the array and the string
    // are valid JSON of the wrong shape. Both kinds leave the key empty, since no single field is
    // to blame.
    for (const std::string text : {"{", "[1, 2]", "\"text\"", ""}) {
        try {
            engine::SettingsFromText<Sample>(text, "Broken");
            ADD_FAILURE() << "accepted " << text;
        } catch (const SettingsError& e) {
            EXPECT_EQ(e.Asset(), "Broken");
            EXPECT_EQ(e.Key(), "");
            EXPECT_NE(std::string(e.what()).find("\"Broken\""), std::string::npos) << e.what();
        }
    }
}

TEST(SettingsTest, KeysMayMatchWithoutRegardToCaseWhenAsked) {
    // Document order matters here, hence ordered_json: plain nlohmann::json sorts its keys and
    // would put "RETRIES" ahead of "retries", giving 2 instead of 1.
    const auto json = nlohmann::ordered_json::parse(R"({"retries": 1, "RETRIES": 2, "enablehybrid": true})");
    auto exact = engine::SettingsFromJson<Sample>(json);
    EXPECT_EQ(exact.Retries, 3);
    EXPECT_FALSE(exact.EnableHybrid);

    auto loose = engine::SettingsFromJson<Sample>(json, "x", {.ignoreKeyCase = true});
    EXPECT_EQ(loose.Retries, 1) << "first key in document order";
    EXPECT_TRUE(loose.EnableHybrid);
    // An exact match beats an earlier loose one: "retries" comes first with 1, yet Retries becomes
    // 2.
    auto exactWins = engine::SettingsFromJson<Sample>(
        nlohmann::ordered_json::parse(R"({"retries": 1, "Retries": 2})"), "x", {.ignoreKeyCase = true});
    EXPECT_EQ(exactWins.Retries, 2);
}

TEST_F(ResourcesTest, LoadSettingsReadsTheAssetAndReportsAMissingOne) {
    WriteFile(Res("LocalSettings.json"), R"({"EnableHybrid": true, "Nested": {"Count": 7}})");
    auto s = engine::LoadSettings<Sample>("LocalSettings");
    EXPECT_TRUE(s.EnableHybrid);
    EXPECT_EQ(s.Nested.Count, 7);
    EXPECT_EQ(s.Retries, 3);

    // A missing asset is none for TryLoadSettings but an error for LoadSettings, so callers choose
    // by whether the asset may be absent.
    EXPECT_EQ(engine::TryLoadSettings<Sample>("NoSuchSettings"), std::nullopt);
    try {
        engine::LoadSettings<Sample>("NoSuchSettings");
        ADD_FAILURE();
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.Asset(), "NoSuchSettings");
        EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
    }

    WriteFile(Res("BadSettings.json"), R"({"Retries": true})");
    try {
        engine::LoadSettings<Sample>("BadSettings");
        ADD_FAILURE();
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.Asset(), "BadSettings");
        // The error names the asset as it was asked for, without the .json ending, and the bad key
        // just as parsing from text does.
        EXPECT_EQ(e.Key(), "Retries");
    }
}

}  // namespace

// Compare 1e300 for Ratio above: that is readable JSON and the error names the key. 1e999 exceeds
// even a double, so reading stops before any field is looked at and the message says "invalid
// JSON" instead.
TEST(SettingsTest, TextThatIsNotJsonIsASettingsErrorNamingTheAsset) {
    // A number too large for a double is refused by the JSON reader as out of range, not as a parse error.
    for (const char* text : {R"({"Ratio": 1e999})", R"({"Retries": -2e817})", R"({"EnableHybrid": tru)", ""}) {
        try {
            engine::SettingsFromText<Sample>(text, "LocalSettings");
            ADD_FAILURE() << "accepted " << text;
        } catch (const SettingsError& e) {
            EXPECT_EQ(e.Asset(), "LocalSettings");
            EXPECT_NE(std::string(e.what()).find("invalid JSON"), std::string::npos) << e.what();
        }
    }
}
