/*
 * Tests saving, loading and deleting named values as JSON text files under a root folder. Each
 * test gets a fresh temporary folder as the root and a capture of the log, because many outcomes
 * show only as log lines. Two kinds of failure are kept apart: trouble with the file system is
 * logged and gives a default value or false, while bad JSON, bad names and a missing root throw.
 * Inventory and Profile are sample types, one for each of the two JSON mappings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "engine/Log.h"
#include "foundation/FDataSaver.h"
#include "common/Error.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace game {

struct Inventory {
    std::string owner;
    int gold = 0;
    std::vector<std::string> items;
    double ratio = 0;
    // Compares all members, so a round trip that loses one of them fails the test.
    bool operator==(const Inventory&) const = default;
};
// Has to stand in the namespace of Inventory, where the JSON library finds the generated functions
// by argument lookup.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Inventory, owner, gold, items, ratio)

struct Profile {
    std::string name;
    Inventory bag;
    bool operator==(const Profile&) const = default;
};
// A mapping written for the ordered JSON type.
inline void to_json(nlohmann::ordered_json& j, const Profile& p) {
    j = nlohmann::ordered_json::object();
    j["name"] = p.name;
    // Goes through text to get from the plain JSON type to the ordered one. Plain JSON sorts its
    // keys, so inside the bag they come out as gold, items, owner, ratio; only the outer members
    // keep the order written here.
    j["bag"] = nlohmann::ordered_json::parse(nlohmann::json(p.bag).dump());
}
// The lookups throw when a member is missing, so an incomplete file can't pass as a profile.
inline void from_json(const nlohmann::ordered_json& j, Profile& p) {
    j.at("name").get_to(p.name);
    p.bag = nlohmann::json::parse(j.at("bag").dump()).get<Inventory>();
}

}  // namespace game

namespace {

class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // Sets the shared root folder, so it has to run before any save or load. It doesn't create
        // the data folder below the root.
        FDataSaver::Init(dir.Str());
    }
    // Repeats the saver's layout: a record called inv is kept in data/inv.txt under the root.
    fs::path File(const std::string& name) const { return dir.Path() / "data" / (name + ".txt"); }
    std::string Display(const std::string& name) const { return FDataSaver::DisplayPath(File(name).string()); }

    testsupport::TempDir dir;
    testsupport::LogCapture rec;
};

TEST_F(DataFilesTest, RecordsSurviveASaveAndALoad) {
    const game::Inventory inv{"ann", 42, {"sword", "shield"}, 0.25};
    FDataSaver::saveData(inv, "inv");
    EXPECT_EQ(FDataSaver::loadData<game::Inventory>("inv"), inv);
    const game::Profile profile{"bob", inv};
    FDataSaver::saveData(profile, "profile");
    EXPECT_EQ(FDataSaver::loadData<game::Profile>("profile"), profile);
    // Indented JSON, member order kept for ordered mappings.
    const std::string text = testsupport::ReadBytes(File("profile"));
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // Sorted keys would have put "bag" before "name".
    EXPECT_EQ(text.rfind("{\n    \"name\": \"bob\",\n    \"bag\": {", 0), 0u) << text;
    EXPECT_TRUE(rec.Has(LogType::Log, "Saved Data to: " + Display("profile")));
    EXPECT_TRUE(rec.Has(LogType::Log, "Loaded Data from: " + Display("profile")));
    EXPECT_EQ(Display("x").find('/'), std::string::npos);
}

TEST_F(DataFilesTest, NonAsciiIsStoredAndReadAsQuestionMarks) {
    // The last six bytes are two characters, é and an emoji. Saving counts UTF-16 units, not
    // bytes, so they become three question marks.
    FDataSaver::saveData(game::Inventory{"Ren\xC3\xA9\xF0\x9F\x98\x80", 1, {}, 0}, "ascii");
    const std::string bytes = testsupport::ReadBytes(File("ascii"));
    for (unsigned char c : bytes) ASSERT_LT(c, 128u);
    EXPECT_NE(bytes.find("\"Ren???\""), std::string::npos) << bytes;  // é one unit, the emoji two
    EXPECT_EQ(FDataSaver::loadData<game::Inventory>("ascii").owner, "Ren???");

    // Bytes above 127 written by someone else also read as '?'.
    testsupport::WriteBytes(File("foreign"), "{\"owner\":\"caf\xC3\xA9\",\"gold\":1,\"items\":[],\"ratio\":0}");
    // Reading replaces byte by byte, so the two bytes of é give two marks here, where saving the
    // same letter gives one.
    EXPECT_EQ(FDataSaver::loadData<game::Inventory>("foreign").owner, "caf??");
}

TEST_F(DataFilesTest, SavingTwiceKeepsOnlyTheSecondValue) {
    FDataSaver::saveData(game::Inventory{"long first owner name", 1, {"a", "b", "c"}, 0}, "same");
    // Shorter than the first value on purpose: leftovers of the longer text would make the file
    // invalid JSON.
    FDataSaver::saveData(game::Inventory{"x", 2, {}, 0}, "same");
    EXPECT_EQ(FDataSaver::loadData<game::Inventory>("same"), (game::Inventory{"x", 2, {}, 0}));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir.Path() / "data")) files.push_back(e.path());
    // The saved file must be alone in the folder, so a save may not leave a helper file behind.
    EXPECT_EQ(files, std::vector<fs::path>{File("same")});
}

TEST_F(DataFilesTest, MissingFolderOrFileGiveTheEmptyValueWithTheirLines) {
    EXPECT_EQ(FDataSaver::loadData<game::Inventory>("never"), game::Inventory{});
    // A missing data folder is logged as a warning, but a missing file in an existing folder is
    // only a plain log line, as the second half checks.
    EXPECT_EQ(rec.Texts(LogType::Warning), std::vector<std::string>{"Directory does not exist"});
    EXPECT_FALSE(FDataSaver::deleteData("never"));
    rec.Clear();
    fs::create_directories(dir.Path() / "data");
    EXPECT_EQ(FDataSaver::loadData<int>("never"), 0);
    EXPECT_EQ(rec.Texts(LogType::Log), std::vector<std::string>{"File does not exist"});
    EXPECT_TRUE(rec.Texts(LogType::Warning).empty());
}

TEST_F(DataFilesTest, DeleteRemovesOnceThenReportsTheMissingFile) {
    FDataSaver::saveData(7, "n");
    rec.Clear();
    EXPECT_TRUE(FDataSaver::deleteData("n"));
    EXPECT_EQ(rec.Texts(LogType::Log), std::vector<std::string>{"Data deleted from: " + Display("n")});
    EXPECT_FALSE(fs::exists(File("n")));
    rec.Clear();
    EXPECT_FALSE(FDataSaver::deleteData("n"));
    EXPECT_EQ(rec.Texts(LogType::Log), std::vector<std::string>{"File does not exist"});
}

TEST_F(DataFilesTest, UnreadableAndUnwritableFilesAreWarningsNotErrors) {
    // The path exists but can't be opened as a file, which makes saving, loading and deleting fail
    // in turn.
    fs::create_directories(File("dir"));  // a folder where the file should be
    EXPECT_NO_THROW(FDataSaver::saveData(1, "dir"));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To PlayerInfo Data to: " + Display("dir")));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Error: "));
    rec.Clear();
    EXPECT_EQ(FDataSaver::loadData<int>("dir"), 0);
    EXPECT_EQ(rec.Texts(LogType::Warning).size(), 2u);
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To Load Data from: " + Display("dir")));
    rec.Clear();
    EXPECT_FALSE(FDataSaver::deleteData("dir"));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To Delete Data: "));
    // The failed delete must leave the folder where it was.
    EXPECT_TRUE(fs::exists(File("dir")));

    // A name the file system refuses: a failed write is a warning, and there is nothing to load or delete.
    const std::string tooLong(300, 'n');
    rec.Clear();
    EXPECT_NO_THROW(FDataSaver::saveData(1, tooLong));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To PlayerInfo Data to: "));
    rec.Clear();
    // The 300 characters exceed the 255 bytes that common file systems allow for a name. Loading
    // and deleting treat such a name as a missing file and don't throw.
    EXPECT_EQ(FDataSaver::loadData<int>(tooLong), 0);
    EXPECT_FALSE(FDataSaver::deleteData(tooLong));
    EXPECT_EQ(rec.Texts(LogType::Log), (std::vector<std::string>{"File does not exist", "File does not exist"}));
}

TEST_F(DataFilesTest, BadJsonBadNamesAndNoRootReachTheCaller) {
    testsupport::WriteBytes(File("broken"), "{ not json");
    // Unlike an unreadable file, text that can't be parsed throws. The caller can thus tell
    // damaged data from absent data, and the file is left in place.
    EXPECT_THROW(FDataSaver::loadData<game::Inventory>("broken"), nlohmann::json::exception);
    testsupport::WriteBytes(File("wrongshape"), "[1,2]");
    EXPECT_THROW(FDataSaver::loadData<game::Inventory>("wrongshape"), nlohmann::json::exception);
    EXPECT_TRUE(fs::exists(File("broken")));

    // Names with a separator, parent references and the empty name are refused by all three calls.
    // The check below makes sure "../escape" wrote no file next to the data folder.
    for (const char* name : {"../escape", "a/b", "..", "", "a\\b"}) {
        EXPECT_THROW(FDataSaver::saveData(1, name), foundation::InvalidDataError) << name;
        EXPECT_THROW(FDataSaver::loadData<int>(name), foundation::InvalidDataError) << name;
        EXPECT_THROW(FDataSaver::deleteData(name), foundation::InvalidDataError) << name;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "escape.txt"));

    FDataSaver::Init("");
    // Without a root the name is fine but the state is not, hence a different exception type.
    EXPECT_THROW(FDataSaver::saveData(1, "x"), foundation::InvalidOperationError);
}

TEST_F(DataFilesTest, AppendAllBytesCreatesThenAppends) {
    const std::string path = (dir.Path() / "raw.bin").string();
    const std::vector<std::uint8_t> a{0, 1, 2}, b{255};
    // Takes a full path as it is, not a record name, and writes the bytes unchanged: no JSON and
    // no question marks.
    FDataSaver::AppendAllBytes(path, a);
    FDataSaver::AppendAllBytes(path, b);
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    EXPECT_EQ(testsupport::ReadBytes(path), std::string("\0\1\2\xFF", 4));
    // Missing parent folders are not created, and the failure is thrown rather than logged as
    // saveData does.
    EXPECT_THROW(FDataSaver::AppendAllBytes((dir.Path() / "no" / "such" / "x").string(), a), std::system_error);
}

}  // namespace
