/*
 * Checks the preference store in memory and on disk: exact types and values, explicit saving,
 * kills during a save, corrupt files, failed saves and concurrent writers. The fixture points App
 * at a fresh folder and calls Reload, which drops the entries in memory; the file is read on the
 * next access, not by Reload itself. Child processes dump or write the same folder, so a result
 * seen there can only have come through the file. Errors are read from a log capture that lives
 * from SetUp to TearDown.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "PrefsFixtures.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using engine::Preferences;
using namespace testutil;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Binary mode and a whole-buffer copy keep each byte, including NULs. A file that cannot be opened
// reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content and closes the file on return, so a following load sees all of it.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(dir_.Str());
        // Must follow the change of path; otherwise entries held from an earlier folder would show
        // up in this test.
        Preferences::Reload();
        log_.emplace();
    }
    void TearDown() override {
        log_.reset();
        Preferences::Reload();
    }
    // Usable only between SetUp and TearDown, while the capture exists.
    std::vector<std::string> Errors() { return log_->Texts(engine::LogType::Error); }
    std::string Store() const { return dir_ / Preferences::kFileName; }
    std::vector<std::string> DataArgs() const { return {"--data-dir", dir_.Str()}; }

    TempDir dir_;
    std::optional<testsupport::LogCapture> log_;
};

// Child's dump as key -> (type, value), with keys and texts hex-encoded.
std::map<std::string, std::pair<std::string, nlohmann::json>> ParseDump(const std::string& out,
                                                                        std::vector<std::string>* errors) {
    auto doc = nlohmann::json::parse(out);
    std::map<std::string, std::pair<std::string, nlohmann::json>> m;
    // Keyed by the hex text, so a caller looks entries up with HexOf. Hex lets keys and values
    // with arbitrary bytes pass through JSON unchanged.
    for (const auto& e : doc["entries"]) m[e["key"]] = {e["type"], e["value"]};
    if (errors) *errors = doc["errors"].get<std::vector<std::string>>();
    return m;
}

TEST_F(PreferencesTest, TypedEntriesSurviveAProcessRestartExactly) {
    WriteTypedSample();
    ASSERT_TRUE(Preferences::Save());

    auto r = RunChild({"prefs-dump", "--data-dir", dir_.Str()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> childErrors;
    auto seen = ParseDump(r.out, &childErrors);
    EXPECT_TRUE(childErrors.empty()) << childErrors.front();

    auto sample = TypedSample();
    ASSERT_EQ(seen.size(), sample.size()) << r.out;  // "deleted" is gone
    for (const auto& e : sample) {
        SCOPED_TRACE("key " + HexOf(e.key));
        auto it = seen.find(HexOf(e.key));
        ASSERT_NE(it, seen.end());
        const auto& [type, value] = it->second;
        if (auto* i = std::get_if<int>(&e.value)) {
            EXPECT_EQ(type, "int");
            EXPECT_EQ(value.get<int>(), *i);
        } else if (auto* f = std::get_if<float>(&e.value)) {
            EXPECT_EQ(type, "float");
            // Compares the bits as an integer because float comparison would not do: NaN differs
            // from itself, and -0 equals 0.
            EXPECT_EQ(value.get<std::uint32_t>(), FloatBits(*f));  // bit-exact: -0, NaN, denormals
        } else {
            EXPECT_EQ(type, "string");
            EXPECT_EQ(value.get<std::string>(), HexOf(std::get<std::string>(e.value)));
        }
    }
}

TEST_F(PreferencesTest, ValuesWrittenByAnotherProcessReadBackWithTheirTypes) {
    auto r = RunChild({"prefs-write", "--data-dir", dir_.Str()});
    ASSERT_EQ(r.exitCode, 0);
    // Drops what this process holds, so the reads below come from the file the child wrote.
    Preferences::Reload();

    EXPECT_EQ(Preferences::GetInt("PrivacyKey"), 1);
    EXPECT_EQ(Preferences::GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(Preferences::GetFloat("ratio"), 0.1f);
    // The default of 1.0 has no sign bit, so a missing key fails here too. Comparing with 0 would
    // not tell -0 from 0.
    EXPECT_TRUE(std::signbit(Preferences::GetFloat("negzero", 1.0f)));
    EXPECT_TRUE(std::isnan(Preferences::GetFloat("nan")));
    // The length is given because the text contains a NUL, where a plain literal would end after
    // "a".
    EXPECT_EQ(Preferences::GetString("binary"), std::string("a\0b\xFF\xFE\n\"\\", 8));
    EXPECT_EQ(Preferences::GetInt(""), 5);
    EXPECT_EQ(Preferences::GetString("retyped"), "seven");
    EXPECT_FALSE(Preferences::HasKey("deleted"));

    // A read of another type than the one stored gives the caller's default.
    EXPECT_EQ(Preferences::GetInt("retyped", 42), 42);
    EXPECT_EQ(Preferences::GetFloat("PrivacyKey", 2.5f), 2.5f);
    EXPECT_EQ(Preferences::GetString("PrivacyKey", "dflt"), "dflt");
    EXPECT_EQ(Preferences::GetInt("absent", -3), -3);
    EXPECT_EQ(Preferences::TypeOf("ratio"), Preferences::Type::Float);
    EXPECT_EQ(Preferences::TypeOf("absent"), std::nullopt);
}

TEST_F(PreferencesTest, DeletionsReachTheDiskOnlyWithSave) {
    Preferences::SetInt("a", 1);
    Preferences::SetString("b", "two");
    ASSERT_TRUE(Preferences::Save());
    Preferences::DeleteKey("a");

    auto before = ParseDump(RunChild({"prefs-dump", "--data-dir", dir_.Str()}).out, nullptr);
    EXPECT_EQ(before.count(HexOf("a")), 1u) << "unsaved delete must not be on disk yet";

    ASSERT_TRUE(Preferences::Save());
    auto after = ParseDump(RunChild({"prefs-dump", "--data-dir", dir_.Str()}).out, nullptr);
    EXPECT_EQ(after.count(HexOf("a")), 0u);
    EXPECT_EQ(after.count(HexOf("b")), 1u);

    Preferences::DeleteAll();
    EXPECT_FALSE(Preferences::HasKey("b"));
    ASSERT_TRUE(Preferences::Save());
    EXPECT_TRUE(ParseDump(RunChild({"prefs-dump", "--data-dir", dir_.Str()}).out, nullptr).empty());
}

TEST_F(PreferencesTest, ProcessKilledWhileSavingNeverLeavesATornStore) {
    // A fixed seed gives the same sequence of delays on each run.
    std::mt19937 rng(12345);
    int last = 0;
    for (int iteration = 0; iteration < 50; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        auto child = StartChild({"prefs-save-loop", "--data-dir", dir_.Str()});
        std::string seen;
        ASSERT_TRUE(WaitForLine(child, "ready", &seen)) << "child ended early: " << seen;
        // Between 0 and just under 20 ms, so the kills land at different points of a save. As the
        // delay can be 0, the strict check on the counter relies on the child having saved before
        // it prints "ready".
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        KillChild(child);

        Preferences::Reload();
        int counter = Preferences::GetInt("counter", -1);
        // Each child has to carry on from the stored counter: after 40 the next round must find at
        // least 41. The default of -1 makes an empty store fail as well.
        ASSERT_GT(counter, last) << "the store must hold the child's saves, never an older state";
        // The other entries are all derived from the counter, so a mix of two saves would not
        // agree. "odd" is absent for multiples of 3: missing at 6, present at 7.
        EXPECT_EQ(Preferences::GetString("payload"), PayloadFor(counter));
        EXPECT_EQ(Preferences::GetFloat("half"), static_cast<float>(counter) * 0.5f);
        EXPECT_EQ(Preferences::HasKey("odd"), counter % 3 != 0);
        ASSERT_TRUE(Errors().empty()) << Errors().front();
        last = counter;
    }
    // Only the store is left: no corrupt copies, and the dead children's temp files are swept on load.
    Preferences::Reload();
    // This access triggers the load, and with it the sweep, that the file list below depends on.
    EXPECT_TRUE(Preferences::HasKey("counter"));
    EXPECT_EQ(FilesIn(dir_.Str()), std::vector<std::string>{Preferences::kFileName});
}

std::string ValidStoreText() {
    // The lambda saves and only then returns the path, so the file is read after it has been
    // written.
    return ReadFile([] {
        Preferences::SetInt("k", 1);
        Preferences::SetString("s", "text");
        EXPECT_TRUE(Preferences::Save());
        return Preferences::StorePath();
    }());
}

// A body with a correct header and checksum but entries that are not of the store's shape.
std::string WithHeader(const std::string& body) {
    // The checksum covers the body alone and the header also gives its length in bytes. With both
    // correct, a load gets as far as the entries and has to reject them for their content.
    auto crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    char header[64];
    std::snprintf(header, sizeof header, "LANTERNPREFS 1 %08lx %zu\n", crc, body.size());
    return header + body;
}

TEST_F(PreferencesTest, CorruptStoreIsReportedOnceKeptAsideAndTreatedAsEmpty) {
    const std::string valid = ValidStoreText();
    Preferences::Reload();
    std::string flipped = valid;
    // Flips one bit near the end and leaves the length as it was, so the length check cannot
    // notice it and the checksum has to.
    flipped[flipped.size() - 3] ^= 0x20;
    // The first four fail on the file as a whole, the others on what a well-formed file contains.
    // 4294967296 is 2^32, which would become 0 if it were cut down to 32 bits, and 100000 nested
    // arrays could exhaust the stack of a recursive parser.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage", "this is not a preference store"},
        {"empty file", ""},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"one byte changed", flipped},
        {"wrong value type", WithHeader(R"({"entries":[{"k":"k","t":"int","v":"one"}]})")},
        {"int out of range", WithHeader(R"({"entries":[{"k":"k","t":"int","v":4294967296}]})")},
        {"unknown type", WithHeader(R"({"entries":[{"k":"k","t":"bool","v":true}]})")},
        {"not an object", WithHeader(R"([1,2,3])")},
        {"nested past the depth limit",
         WithHeader(R"({"entries":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}")},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_.Str());
        fs::create_directories(dir_.Str());
        WriteFile(Store(), content);
        Preferences::Reload();
        // Clearing after Reload is no loss, since the file is only read by the HasKey call that
        // follows.
        log_->Clear();

        EXPECT_FALSE(Preferences::HasKey("k"));
        EXPECT_EQ(Preferences::GetInt("k", 9), 9);
        EXPECT_TRUE(Preferences::Keys().empty());
        auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << "reported once, on first access";
        EXPECT_NE(errors[0].find(Store()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("corrupt"), std::string::npos) << errors[0];

        // The bad file is kept beside the store, byte for byte; a new save does not touch it.
        auto files = FilesIn(dir_.Str());
        ASSERT_EQ(files.size(), 1u);
        // rfind with position 0 is a test for a prefix; the rest of the name is left open.
        EXPECT_EQ(files[0].rfind(std::string(Preferences::kFileName) + ".corrupt-", 0), 0u) << files[0];
        EXPECT_NE(errors[0].find(files[0]), std::string::npos) << errors[0];
        Preferences::SetInt("fresh", 1);
        ASSERT_TRUE(Preferences::Save());
        EXPECT_EQ(ReadFile(dir_ / files[0]), content);

        // The next start sees a good store and reports nothing.
        Preferences::Reload();
        EXPECT_EQ(Preferences::GetInt("fresh"), 1);
        // Still the one error from the first load, so reading the new store has added none.
        EXPECT_EQ(Errors().size(), 1u);
    }
}

TEST_F(PreferencesTest, TwoCorruptStoresInOneSecondAreBothKept) {
    for (int i = 0; i < 2; ++i) {
        WriteFile(Store(), "bad " + std::to_string(i));
        Preferences::Reload();
        // The access loads the bad file and moves it aside, which frees the store's name for the
        // next round. Both rounds usually fall within one second, so a name made from the time
        // alone would clash.
        EXPECT_FALSE(Preferences::HasKey("x"));
    }
    auto files = FilesIn(dir_.Str());
    ASSERT_EQ(files.size(), 2u);
    // A set, because the sorted names need not follow the order in which the files were moved
    // aside.
    std::set<std::string> contents = {ReadFile(dir_ / files[0]), ReadFile(dir_ / files[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"bad 0", "bad 1"}));
}

TEST_F(PreferencesTest, FailedSaveIsReportedAndKeepsTheEntries) {
    TempDir other;
    WriteFile(other / "file", "x");
    // A regular file in the path makes creating the folder fail for any user, whereas missing
    // permissions would not stop root.
    engine::App::SetPersistentDataPath(other / "file/data");  // a folder below a regular file
    Preferences::Reload();
    Preferences::SetString("k", "v");
    EXPECT_FALSE(Preferences::Save());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("saving"), std::string::npos) << Errors()[0];
    EXPECT_EQ(Preferences::GetString("k"), "v");

    // Once the folder can be made, the same entries are saved.
    fs::remove(other / "file");
    // Nothing is set in between, so the failed save must have left the entries marked as still to
    // be written.
    EXPECT_TRUE(Preferences::Save());
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("k"), "v");
}

TEST_F(PreferencesTest, ConcurrentWritersFromManyThreadsLoseNothing) {
    constexpr int kThreads = 8, kPerThread = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Keys such as "t3.17" belong to one thread, so each thread can read back its own
                // value at once. "shared" is written by all of them, which leaves only its type to
                // check at the end.
                std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                Preferences::SetInt(key, i);
                Preferences::SetString(key + ".s", key);
                Preferences::SetFloat("shared", static_cast<float>(i));
                EXPECT_EQ(Preferences::GetInt(key, -1), i);
                // Saves at i = 0, 50, ... 350 run while other threads are changing entries.
                if (i % 50 == 0) {
                    EXPECT_TRUE(Preferences::Save());
                }
                if (i % 7 == 0) Preferences::DeleteKey(key + ".s");
            }
        });
    for (auto& th : threads) th.join();
    // Picks up what was written after the last save inside the threads, such as the keys from 351
    // on. The Reload after it makes the checks read the file and not memory.
    ASSERT_TRUE(Preferences::Save());
    Preferences::Reload();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i) {
            std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
            ASSERT_EQ(Preferences::GetInt(key, -1), i) << key;
            // The text entry was deleted again where i is a multiple of 7: gone for 14, kept for
            // 15.
            ASSERT_EQ(Preferences::HasKey(key + ".s"), i % 7 != 0) << key;
        }
    EXPECT_EQ(Preferences::TypeOf("shared"), Preferences::Type::Float);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
