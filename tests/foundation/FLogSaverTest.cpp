/*
 * Runs the FLogSaver component against a temporary persistent-data folder and reads back what it
 * leaves on disk. Lines reach it through FDebug's hooks or the engine log stream, wait in a
 * pending list, and are appended to a scrambled file by a background writer. The tests log, call
 * WaitUntilWritten, and then decode and parse the file with Records; reading without that wait
 * could miss pending lines. Further tests cover the clean-up of the flogs folder, the packing of
 * logs into a zip, and ordering with many threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <filesystem>
#include "common/Regex.h"
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "foundation/FDataSaver.h"
#include "foundation/FDebug.h"
#include "foundation/FLogSaver.h"
#include "foundation/LogRecords.h"
#include "foundation/ZipWrapper.h"
#include "common/Utf.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

class FLogSaverTest : public testsupport::FrameTest {
protected:
    // The data path has to be set before a saver starts, since the log folder and FDataSaver's
    // root are taken from it.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(dir.Str());
        FrameTest::SetUp();
    }
    // Creates a saver and runs one frame so that its start hook fires. The settings are made
    // before the tick because starting applies them, such as handing LogLevel to FDebug. The short
    // default interval keeps the writer's passes frequent.
    FLogSaver& StartSaver(FLogLevel level = FLogLevel::Verbose, bool save = true, int intervalMs = 20) {
        auto& object = engine::Scenes::CreateObject("LogSaver");
        auto& saver = object.Add<FLogSaver>();
        saver.LogLevel = level;
        saver.enableSave = save;
        saver.SetSavingInterval(intervalMs);
        engine::FrameLoop::Instance().Tick();
        return saver;
    }

    // Reads the whole file again on each call and undoes the scrambling before parsing. Call it
    // after a successful WaitUntilWritten.
    std::vector<foundation::LogRecord> Records(const FLogSaver& saver) {
        return foundation::ParseLogRecords(foundation::DecodeLogBytes(testsupport::ReadBytes(saver.LogFilePath())));
    }

    fs::path Flogs() const { return dir.Path() / "flogs"; }

    // gtest builds a new fixture for each test, so each one gets its own folder and file counts do
    // not mix.
    testsupport::TempDir dir;
};

TEST_F(FLogSaverTest, StartSetsLevelHooksRootAndFileName) {
    // Values that differ from what the saver sets, so the checks below show that starting it
    // replaced both.
    FDebug::Init(FLogLevel::Error, 1000);
    auto& saver = StartSaver(FLogLevel::Warning);
    EXPECT_EQ(FDebug::LogLevel(), FLogLevel::Warning);
    // A cap below zero turns cutting off, so saved messages keep their full length.
    EXPECT_EQ(FDebug::MaxStrLen(), -1);
    EXPECT_TRUE(static_cast<bool>(FDebug::OnLog));
    EXPECT_TRUE(static_cast<bool>(FDebug::OnWarning));
    EXPECT_TRUE(static_cast<bool>(FDebug::OnError));
    EXPECT_EQ(FDataSaver::RootFolder(), dir.Str());
    EXPECT_TRUE(std::regex_match(saver.FileName(), std::regex(R"(Log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")));
    EXPECT_EQ(saver.LogFilePath(), (Flogs() / (saver.FileName() + ".txt")).string());
    // A root object survives scene loads.
    EXPECT_TRUE(saver.Owner().GetScene()->IsPersistent());
}

// An app starts capture itself before its first frame; the start hook then changes nothing.
TEST_F(FLogSaverTest, StartCaptureBeforeTheFirstFrameKeepsItsLinesAndTheStartHookAddsNone) {
    // StartSaver is not used here because it ticks at once, and this test needs lines logged
    // before the first frame.
    auto& saver = engine::Scenes::CreateObject("LogSaver").Add<FLogSaver>();
    saver.SetSavingInterval(20);
    saver.StartCapture();
    const std::string name = saver.FileName();
    ASSERT_FALSE(name.empty());
    engine::Log::Info("before the first frame");
    // This tick runs the start hook on a saver that is already capturing. A second start could
    // change the file name or record lines twice, which the checks below rule out.
    engine::FrameLoop::Instance().Tick();
    EXPECT_TRUE(saver.Started());
    EXPECT_EQ(saver.FileName(), name);
    engine::Log::Info("after the first frame");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    std::vector<std::string> messages;
    for (const auto& r : Records(saver)) messages.push_back(r.Message);
    EXPECT_EQ(messages, (std::vector<std::string>{"before the first frame", "after the first frame"}));
}

TEST_F(FLogSaverTest, HookedWarningAtErrorLevelMakesTheExactRecord) {
    // At Error a warning is kept off the console and goes to the hook. That road is recognisable
    // in the file: the type is FWarning, where a warning from the log stream is recorded as
    // Warning.
    auto& saver = StartSaver(FLogLevel::Error);
    const auto before = std::chrono::system_clock::now();
    FDebug::LogWarning("careful");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const std::string text = foundation::DecodeLogBytes(testsupport::ReadBytes(saver.LogFilePath()));
    // Time with UTC offset, type and message each take a line. Two newlines and then the end of
    // the text mean that a hooked warning carries no stack trace.
    const std::regex shape(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)\nFWarning\ncareful\n\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    // The recorded time has whole seconds, so the clock may tick over between the call and the
    // check. Times taken before and after the call are both accepted.
    const std::string expectedA = foundation::FormatCaptureTime(before);
    const std::string expectedB = foundation::FormatCaptureTime(std::chrono::system_clock::now());
    EXPECT_TRUE(m[1] == expectedA || m[1] == expectedB) << m[1];
    // The file is stored scrambled, as UTF-8 without a BOM.
    const std::string raw = testsupport::ReadBytes(saver.LogFilePath());
    EXPECT_EQ(raw.find("careful"), std::string::npos);
    EXPECT_NE(raw.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // Encoding gives the same bytes for the same text, so the file can be compared byte for byte.
    EXPECT_EQ(raw, FDataSaver::EncodeForFile(text));
}

TEST_F(FLogSaverTest, WaitUntilWrittenHasTheWriterPassAtOnceRatherThanAfterItsPause) {
    // With a pause of 60000 ms, a writer that was not woken would let the second wait run into its
    // 30 second limit.
    auto& saver = StartSaver(FLogLevel::Verbose, true, 60000);
    FDebug::Log("first line");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));  // the writer is in its pause after this
    FDebug::Log("last line");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(30)));
    // Five seconds is far below the 60 second pause, so finishing within it means the pause was
    // cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const auto records = Records(saver);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().Message, "last line");
}

TEST_F(FLogSaverTest, EveryLineArrivesOnceByOneRoadOrTheOther) {
    auto& saver = StartSaver(FLogLevel::Warning);
    FDebug::Log("by hook");           // level Warning keeps info off the console: hook road
    FDebug::LogWarning("by console"); // printed, captured from the log stream
    engine::Log::Info("engine line");
    FDebug::LogError("an error");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const auto records = Records(saver);
    // The saver listens on both roads. Four records for four calls show that no line was taken
    // twice, and their order shows that both roads feed one sequence.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Type, "Log");
    EXPECT_EQ(records[0].Message, "by hook");
    EXPECT_EQ(records[1].Type, "Warning");
    EXPECT_EQ(records[1].Message, "by console");
    EXPECT_EQ(records[2].Message, "engine line");
    EXPECT_EQ(records[3].Type, "Error");
    EXPECT_EQ(records[3].Message, "an error");
}

TEST_F(FLogSaverTest, HookedErrorsCarryTheStackTrace) {
    // At None errors go to the hook, not to the engine log, so the trace checked here comes with
    // the hook road.
    auto& saver = StartSaver(FLogLevel::None);
    FDebug::LogError("bad");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const auto records = Records(saver);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Message, "bad");
    EXPECT_NE(records[0].StackTrace.find("   at "), std::string::npos);
}

TEST_F(FLogSaverTest, LowMemoryIsCapturedAsAWarning) {
    auto& saver = StartSaver();
    engine::App::NotifyLowMemory();
    // One frame is run after the notice, so the test holds whether it is delivered at once or on
    // the next tick.
    engine::FrameLoop::Instance().Tick();
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const auto records = Records(saver);
    ASSERT_EQ(records.size(), 1u);
    // At Verbose warnings travel by the log stream, hence Warning and not the hook's FWarning.
    EXPECT_EQ(records[0].Type, "Warning");
    EXPECT_EQ(records[0].Message, "lowMemory");
}

TEST_F(FLogSaverTest, SavingOffWritesNothingAndEmptiesThePendingList) {
    auto& saver = StartSaver(FLogLevel::Verbose, false);
    for (int i = 0; i < 100; ++i) engine::Log::Info("dropped");
    // True here means that the pending list has been dealt with, not that a file exists. The wait
    // must also come before saving is switched on, or some of the hundred lines could still be
    // pending and get written.
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    EXPECT_FALSE(fs::exists(saver.LogFilePath()));
    saver.enableSave = true;
    engine::Log::Info("kept");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const auto records = Records(saver);
    // Had the list been kept while saving was off, this would be 101 records.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Message, "kept");
}

TEST_F(FLogSaverTest, StopLosesPendingLinesAndDropsLaterOnes) {
    // The 400 ms interval leaves room to queue a line and stop before the next pass comes round.
    auto& saver = StartSaver(FLogLevel::None, true, 400);
    engine::Log::Info("first");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    // Queued right after a pass: the next pass is a whole interval away when the stop comes.
    engine::Log::Info("pending at stop");
    saver.StopSavingLog();
    FDebug::Log("after stop, through the hook");
    engine::Log::Info("after stop, on the stream");
    // The line pending at the stop will not be written any more, so the wait reports failure.
    EXPECT_FALSE(saver.WaitUntilWritten(std::chrono::milliseconds(10)));
    const auto records = Records(saver);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Message, "first");
    // The hooks are still set and still safe to call once the component is gone.
    EXPECT_TRUE(static_cast<bool>(FDebug::OnLog));
    // The hooks outlive the component, so what they call must not touch the destroyed saver. The
    // two calls below run them in that state; reaching the end of the test is the check.
    engine::DestroyNow(&saver.Owner());
    engine::FrameLoop::Instance().Tick();
    FDebug::Log("after destroy");
    FDebug::LogError("after destroy");
}

TEST_F(FLogSaverTest, DestroyStopsTheWriter) {
    auto& saver = StartSaver();
    const std::string path = saver.LogFilePath();
    engine::Log::Info("one");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    engine::Destroy(&saver.Owner());
    // The tick gives the frame loop its chance to carry out the destroy before the file size is
    // taken.
    engine::FrameLoop::Instance().Tick();
    const auto size = fs::file_size(path);
    engine::Log::Info("after destroy");
    // Four times the 20 ms interval, so a writer that was still running would have had time to
    // append the line.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(fs::file_size(path), size);
}

TEST_F(FLogSaverTest, AFileThatCannotBeWrittenIsReportedAndWrittenOnceItCan) {
    auto& saver = StartSaver(FLogLevel::Verbose, true, 20);
    // A folder in the log file's place makes every append fail, for root as well.
    fs::create_directories(saver.LogFilePath());
    testsupport::LogCapture rec;
    engine::Log::Info("lost while blocked");
    // A failed append still counts as a finished pass: the wait succeeds, and the batch is
    // dropped, not retried.
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    const std::string display = FDataSaver::DisplayPath(saver.LogFilePath());
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To PlayerInfo Data to: " + display));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Error: "));
    // The path shown in messages is a display form without forward slashes, so it has to be built
    // by DisplayPath to be compared.
    EXPECT_EQ(display.find('/'), std::string::npos);
    // The folder is still empty, so a plain remove is enough to free the path.
    fs::remove(saver.LogFilePath());
    engine::Log::Info("written again");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    // The writer's own warnings enter the pending list too, so a second wait covers lines that
    // arrived during the first.
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    std::vector<std::string> messages;
    for (const auto& r : Records(saver)) messages.push_back(r.Message);
    // The failure warnings were captured too and written with a later batch.
    ASSERT_EQ(messages.size(), 3u);
    // While the path was blocked, each failed pass lost its batch and logged two new warnings,
    // which formed the next batch. The last pair is therefore what survives, and "lost while
    // blocked" is gone.
    EXPECT_EQ(messages[0], "Failed To PlayerInfo Data to: " + display);
    EXPECT_EQ(messages[1].rfind("Error: ", 0), 0u);
    EXPECT_EQ(messages[2], "written again");
}

TEST_F(FLogSaverTest, AFolderThatCannotBeCreatedIsASaveError) {
    // The file must be in place before the saver starts, because the start also runs the clean-up.
    testsupport::WriteBytes(Flogs(), "a file where the folder should be");
    testsupport::LogCapture rec;
    auto& saver = StartSaver();
    engine::Log::Info("x");
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    // A folder that cannot be created gives an error line, unlike a failed append, which gives two
    // warnings.
    EXPECT_TRUE(rec.Has(LogType::Error, "save log error -> "));
    // A file named flogs is no log folder: the clean-up has nothing to do.
    EXPECT_FALSE(rec.Has(LogType::Error, "check log error -> "));
}

TEST_F(FLogSaverTest, ScramblerRoundTripsEveryText) {
    // The explicit length of 10 keeps the embedded nul and what follows it; without it the string
    // would end after "nul".
    std::vector<std::string> texts = {"", "plain ASCII\n", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
                                      std::string("nul\0inside", 10)};
    // Units whose shifted value is a lone surrogate or wraps past U+FFFF.
    texts.push_back(foundation::text::FromUtf16(std::u16string{0xD7F9, 0xD7FF, 0xFFFA, 0xFFFF, 0xDBFF, 0xDFFA}));
    // Every BMP scalar value.
    std::u16string all;
    // The counter is wider than 16 bits, because a char16_t could never reach 0x10000 and the loop
    // would not end. Zero is left out here and covered by the text with the nul.
    for (char32_t u = 1; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF) all.push_back(static_cast<char16_t>(u));
    texts.push_back(foundation::text::FromUtf16(all));
    for (const auto& t : texts) {
        const std::string encoded = FDataSaver::Encode(t);
        EXPECT_EQ(FDataSaver::Decode(encoded), t);
        // An empty text has nothing to scramble and is exempt from having to change.
        if (!t.empty()) {
            EXPECT_NE(encoded, t);
        }
    }
    // Pins the shift itself: 'a' is 0x61, and seven further is 0x68, 'h'. A different shift would
    // still round-trip but could not read files written with this one.
    EXPECT_EQ(FDataSaver::Encode("abc"), std::string("hij"));
}

TEST_F(FLogSaverTest, TwoStartsInOneSecondShareTheFile) {
    fs::create_directories(Flogs());
    auto& first = StartSaver();
    engine::Log::Info("first");
    ASSERT_TRUE(first.WaitUntilWritten(std::chrono::seconds(5)));
    const std::string name = first.FileName();
    // Stopping the first saver leaves the second as the file's one writer.
    first.StopSavingLog();
    // Same start second: a second saver appends to the same file.
    auto& object = engine::Scenes::CreateObject("second");
    auto& second = object.Add<FLogSaver>();
    second.SetSavingInterval(20);
    engine::FrameLoop::Instance().Tick();
    // The file name holds the start time to the second, so a shared file needs both starts within
    // the same one. Otherwise the test has nothing to check and is skipped.
    if (second.FileName() != name) GTEST_SKIP() << "the clock crossed a second between the starts";
    engine::Log::Info("second");
    ASSERT_TRUE(second.WaitUntilWritten(std::chrono::seconds(5)));
    const auto records = Records(second);
    ASSERT_EQ(records.size(), 2u);
    // The first record is still there, so the second saver appended and did not truncate.
    EXPECT_EQ(records[0].Message, "first");
    EXPECT_EQ(records[1].Message, "second");
}

TEST_F(FLogSaverTest, CaptureHasNoGapOnceTheHooksAreSet) {
    // Another thread logs through FDebug's hooks while the saver starts: from the first line that is
    // captured on, every line must be in the file.
    FDebug::Init(FLogLevel::None, -1);
    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::thread logger([&] {
        for (int i = 0; !stop; ++i) {
            FDebug::Log("n " + std::to_string(i));
            // Updated after the call returns, so the count covers lines that FDebug has already
            // handled.
            logged = i + 1;
        }
    });
    auto& saver = StartSaver(FLogLevel::None);
    // Lines logged once the saver has started are captured: let the logger write a good number of
    // them, however slowly a loaded machine schedules it.
    const int atStart = logged;
    // Bounds the loop below, so a logger that makes no progress cannot hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (logged < atStart + 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // Joined before the wait, so no line can join the pending list after it.
    logger.join();
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(30)));
    const auto records = Records(saver);
    ASSERT_FALSE(records.empty());
    // Which line is captured first depends on timing, so counting starts from whatever the first
    // record says: "n 37" loses its first two characters and gives 37.
    int expected = std::stoi(records[0].Message.substr(2));
    for (const auto& r : records) {
        ASSERT_EQ(r.Message, "n " + std::to_string(expected));
        ++expected;
    }
}

// ---- start-up clean-up

std::vector<fs::path> Listing(const fs::path& folder) {
    // The standard leaves the order of directory_iterator open, so the clean-up tests take a
    // listing just before the call and compare against that, not against names.
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

TEST_F(FLogSaverTest, CleanUpKeepsTenFilesDeletingTheFirstInListingOrder) {
    for (int i = 0; i < 12; ++i) testsupport::WriteBytes(Flogs() / ("Log_" + std::to_string(i) + ".txt"), "x");
    // Twelve files against a limit of ten: the two that list first must go, whatever their numbers
    // or ages.
    const auto listed = Listing(Flogs());
    FLogSaver::CheckLogAndUpload();
    const auto left = Listing(Flogs());
    EXPECT_EQ(left.size(), 10u);
    EXPECT_FALSE(fs::exists(listed[0]));
    EXPECT_FALSE(fs::exists(listed[1]));
    for (std::size_t i = 2; i < listed.size(); ++i) EXPECT_TRUE(fs::exists(listed[i])) << listed[i];
}

TEST_F(FLogSaverTest, CleanUpCountsADeletedZipAmongTheTen) {
    // The zip is made first: folders that list in creation order (or its reverse) do not put it first.
    fs::path zip = Flogs() / "flogs_n.zip";
    testsupport::WriteBytes(zip, "zip");
    for (int i = 0; i < 10; ++i) testsupport::WriteBytes(Flogs() / ("Log_" + std::to_string(i) + ".txt"), "x");
    auto listed = Listing(Flogs());
    // Folders that list by a hash of the name: another name moves it.
    for (int k = 0; listed[0] == zip && k < 20; ++k) {
        const fs::path renamed = Flogs() / ("old" + std::to_string(k) + ".zip");
        fs::rename(zip, renamed);
        zip = renamed;
        listed = Listing(Flogs());
    }
    if (listed[0] == zip) GTEST_SKIP() << "this file system keeps listing the zip first";
    FLogSaver::CheckLogAndUpload();
    // Eleven files are one over the limit, so the first listed goes, and the zip goes for being
    // one: 11 - 2 = 9. The zip's own removal does not spare the other file, or ten would be left.
    EXPECT_EQ(Listing(Flogs()).size(), 9u);
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(listed[0]));
}

TEST_F(FLogSaverTest, CleanUpDeletesOnlyFilesOverTheSizeLimit) {
    const auto sparse = [&](const std::string& name, std::uintmax_t size) {
        testsupport::WriteBytes(Flogs() / name, "");
        fs::resize_file(Flogs() / name, size);  // sparse: no real disk use
    };
    // The limit itself is allowed and one byte more is not. With three files in the folder, the
    // rule of ten plays no part.
    sparse("exact.txt", 100000000);
    sparse("over.txt", 100000001);
    // For std::filesystem this name has no extension, so a test by extension() would miss it; its
    // deletion shows that the end of the name counts.
    testsupport::WriteBytes(Flogs() / ".zip", "a name that only ends in .zip");
    FLogSaver::CheckLogAndUpload();
    EXPECT_TRUE(fs::exists(Flogs() / "exact.txt"));
    EXPECT_FALSE(fs::exists(Flogs() / "over.txt"));
    EXPECT_FALSE(fs::exists(Flogs() / ".zip"));
    FLogSaver::CheckLogAndUpload();  // no folder work when nothing is left to do
    fs::remove_all(Flogs());
    // A missing log folder is a normal state for the clean-up, not an error.
    EXPECT_NO_THROW(FLogSaver::CheckLogAndUpload());
}

TEST_F(FLogSaverTest, ACleanUpErrorIsOneErrorLineAndCaptureStillRuns) {
    // The process's fd-info folder: more than ten files that nobody, root included, may delete.
    if (!fs::is_directory("/proc/self/fdinfo")) GTEST_SKIP() << "no /proc";
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> open;
    // Each open handle adds an entry to fdinfo, so twelve of them put the folder over the limit of
    // ten and force a delete. The unique_ptr closes them at the end of the test.
    for (int i = 0; i < 12; ++i) open.emplace_back(std::fopen("/dev/null", "r"), std::fclose);
    fs::create_directory_symlink("/proc/self/fdinfo", Flogs());
    testsupport::LogCapture rec;
    auto& saver = StartSaver(FLogLevel::Verbose, true, 20);
    // Taken before the writer is waited for, so it holds what the start itself reported. More than
    // one file is over the limit, yet one line is logged, not one per file.
    const std::vector<std::string> errors = rec.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("check log error -> ", 0), 0u) << errors[0];
    // The writer runs: its first batch (the error line) fails to land in /proc and says so.
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(5)));
    EXPECT_TRUE(rec.Has(LogType::Warning, "Failed To PlayerInfo Data to: "));
}

// ---- CompressLogs

TEST_F(FLogSaverTest, CompressWithoutTheLogFolderReturnsNoneAndLeavesNothing) {
    auto& object = engine::Scenes::CreateObject("saver");
    auto& saver = object.Add<FLogSaver>();  // not started: nothing is written
    testsupport::LogCapture rec;
    EXPECT_EQ(saver.CompressLogs(), std::nullopt);
    // Neither the packing folder nor an archive may be left behind when there was nothing to pack.
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n"));
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n.zip"));
    // A file in the folder's place is no log folder either: none, without an error line.
    testsupport::WriteBytes(Flogs(), "not a folder");
    EXPECT_EQ(saver.CompressLogs(), std::nullopt);
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n"));
    // The capture has been running since before the first call, so this covers both refusals.
    EXPECT_TRUE(rec.Texts(LogType::Error).empty());
}

TEST_F(FLogSaverTest, CompressPacksOnlyTextFilesWithABom) {
    testsupport::WriteBytes(Flogs() / "Log_a.txt", FDataSaver::EncodeForFile("record a"));
    testsupport::WriteBytes(Flogs() / "Log_b.txt", FDataSaver::EncodeForFile("record b"));
    testsupport::WriteBytes(Flogs() / "other.log", "not copied");
    // The saver is not started, so the folder holds just the three files made above.
    auto& saver = engine::Scenes::CreateObject("saver").Add<FLogSaver>();
    const auto result = saver.CompressLogs();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (dir.Path() / "flogs_n.zip").string());
    // flogs_n is a working copy that must be gone once the archive is made.
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n"));

    testsupport::TempDir out;
    ASSERT_TRUE(ZipWrapper::UnzipFile(*result, out.Str()));
    std::set<std::string> names;
    // The walk also yields folders, which is why flogs_n itself is among the expected names;
    // other.log must not be.
    for (const auto& e : fs::recursive_directory_iterator(out.Path())) names.insert(fs::relative(e.path(), out.Path()).string());
    EXPECT_EQ(names, (std::set<std::string>{"flogs_n", "flogs_n/Log_a.txt", "flogs_n/Log_b.txt"}));
    const std::string copy = testsupport::ReadBytes(out.Path() / "flogs_n" / "Log_a.txt");
    // The copy keeps the scrambled bytes and gains a BOM in front. DecodeLogBytes has to drop the
    // BOM before unscrambling, so the original and the packed copy decode to the same text.
    EXPECT_EQ(copy, "\xEF\xBB\xBF" + FDataSaver::EncodeForFile("record a"));
    EXPECT_EQ(foundation::DecodeLogBytes(copy), "record a");
}

TEST_F(FLogSaverTest, CompressCopiesIntoThePackingFolderWhenTheDataPathNamesFlogs) {
    // The persistent-data folder's own path holds "flogs": the copies still land in <data>/flogs_n.
    const fs::path data = dir.Path() / "flogs-data";
    fs::create_directories(data / "flogs");
    // Replaces the path set in SetUp, and must come before CompressLogs works out its folders.
    engine::App::SetPersistentDataPath(data.string());
    testsupport::WriteBytes(data / "flogs" / "Log_x.txt", "x");
    auto& saver = engine::Scenes::CreateObject("saver").Add<FLogSaver>();
    testsupport::LogCapture rec;
    const auto result = saver.CompressLogs();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(rec.Texts(LogType::Error).empty());
    testsupport::TempDir out;
    ASSERT_TRUE(ZipWrapper::UnzipFile(*result, out.Str()));
    EXPECT_TRUE(fs::exists(out.Path() / "flogs_n" / "Log_x.txt"));
    // Replacing "flogs" throughout the whole path would have turned flogs-data into flogs_n-data
    // and put the copies there.
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n-data"));
}

TEST_F(FLogSaverTest, CompressReportsAnArchiveThatCannotBeCreated) {
    testsupport::WriteBytes(Flogs() / "Log_a.txt", "a");
    // The folder has something in it, so a plain remove cannot clear it out of the archive's way.
    fs::create_directories(dir.Path() / "flogs_n.zip" / "blocker");  // a folder where the archive goes
    auto& saver = engine::Scenes::CreateObject("saver").Add<FLogSaver>();
    testsupport::LogCapture rec;
    const auto result = saver.CompressLogs();
    // Creating the archive failed: that is an error of CompressLogs itself, reported and none.
    EXPECT_EQ(result, std::nullopt);
    ASSERT_EQ(rec.Texts(LogType::Error).size(), 1u);
    EXPECT_EQ(rec.Texts(LogType::Error)[0].rfind("压缩log文件Error:", 0), 0u);
    // The packing folder is removed on the failing path as well.
    EXPECT_FALSE(fs::exists(dir.Path() / "flogs_n"));
}

// ---- many threads

TEST_F(FLogSaverTest, EightThreadsLoseNothingAndKeepTheirOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = 100000;
    // The one-second interval lets large batches pile up, and Warning sends FDebug's info lines to
    // the hook while engine lines use the stream.
    auto& saver = StartSaver(FLogLevel::Warning, true, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string prefix = "t" + std::to_string(t) + " ";
            for (int i = 0; i < kLines; ++i) {
                // Half through FDebug's hook (info is off the console at Warning), half through the engine log.
                if (i % 2 == 0) {
                    FDebug::Log(prefix + std::to_string(i));
                } else {
                    engine::Log::Info(prefix + std::to_string(i));
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // Called once the threads have ended, so the 800000 lines are already handed over and the wait
    // covers the full set.
    ASSERT_TRUE(saver.WaitUntilWritten(std::chrono::seconds(60)));

    const auto sources = foundation::ReadLogSources(Flogs().string());
    ASSERT_EQ(sources.size(), 1u);
    const auto records = foundation::ParseLogRecords(sources[0].Text);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kLines));
    // The next line number expected from each thread. Threads may interleave freely in the file,
    // but within one thread the numbers must rise by one.
    std::vector<int> next(kThreads, 0);
    for (const auto& r : records) {
        ASSERT_EQ(r.Type, "Log");
        const auto space = r.Message.find(' ');
        const int t = std::stoi(r.Message.substr(1, space - 1));
        const int i = std::stoi(r.Message.substr(space + 1));
        // Even numbers came by the hook and odd ones by the log stream, so this also checks that a
        // thread's order holds when it switches roads.
        ASSERT_EQ(i, next[t]) << "thread " << t;  // in order, no gap, no repeat
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

}  // namespace
