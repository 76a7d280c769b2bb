// LocalBiHelper: where the analytics-platform value comes from, what is stored, what is logged; the relay.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "gantry/FakeSdkManager.h"
#include "launcher/LocalBiHelper.h"
#include "support/Files.h"

namespace {

using launchertest::IdleController;
using launchertest::LauncherTest;
namespace fs = std::filesystem;

using testsupport::WriteBytes;

// Drives LocalBiHelper directly: the IdleController supplies the settings the helper looks for but
// does not start the launcher, so Init runs only when a test calls it. The packaged folder starts
// empty, and each test writes the version file it needs.
class LocalBiHelperTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // 10 ms frames, paced at 1 ms of real time: the 2 s bound is 200 frames.
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(0.01));
        packaged = data.Path() / "packaged";
        fs::create_directories(packaged);
        engine::App::SetPackagedAssetsPath(packaged.string());
        // Kept in the scene for its m_LocalSettings. A test that removes the settings or the
        // controller gets the default value.
        controller = &engine::Scenes::CreateObject("Launcher").Add<IdleController>();
        controller->m_LocalSettings = std::make_shared<LocalSettings>();
    }
    void TearDown() override {
        // Init leaves a relay behind that lasts until Dispose, so it is ended here to keep it from
        // receiving another test's events.
        LocalBiHelper::Dispose();
        LauncherTest::TearDown();
    }
    // Runs Init and frames until onComplete ran (or about 5 s of game time); the value it got.
    std::optional<std::string> RunInit(int* framesTaken = nullptr) {
        std::optional<std::string> got;
        // got is a local captured by reference, so the callback has to run before this function
        // returns. The loop allows 500 frames of 0.01 s, 5 s in all, well beyond the helper's 2 s
        // bound.
        LocalBiHelper::Init([&](const std::string& v) { got = v; });
        int frames = 0;
        // A stored value is given inside Init; the loop is then skipped and the frame count is 0.
        while (!got && frames < 500) {
            Tick();
            ++frames;
            // File and HTTP reads need real time, which the manual clock does not give them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (framesTaken) *framesTaken = frames;
        return got;
    }
    std::optional<std::string> Stored() {
        // Tells "no key" from "key with an empty value". The stored "" case below depends on that
        // difference.
        if (!engine::Preferences::HasKey(LocalBiHelper::LocalBiPlaytformKey)) return std::nullopt;
        return engine::Preferences::GetString(LocalBiHelper::LocalBiPlaytformKey);
    }
    fs::path packaged;
    IdleController* controller = nullptr;
};

// An empty stored value counts as stored: the callback gets the default, but the preference stays
// "" and the file is left alone.
TEST_F(LocalBiHelperTest, StoredValueIsUsedWithoutReadingTheFileAndNeverRewritten) {
    struct Case {
        const char* stored;
        const char* given;
    };
    for (const Case& c : {Case{"", "DefaultBiPlatformValue"}, Case{"DefaultBiPlatformValue", "DefaultBiPlatformValue"},
                          Case{"gp", "gp"}}) {
        SCOPED_TRACE(c.stored);
        log.Clear();
        // "dev" is none of the expected values, so a read of the file would show in the result as
        // well as in the log.
        WriteBytes(packaged / "resversion.json", R"({"PLATFORM":"dev"})");
        // Written with the literal key while Stored reads through the helper's constant, so the
        // check below also fails if the two differ.
        engine::Preferences::SetString("LocalBiPlatform", c.stored);
        std::optional<std::string> got;
        LocalBiHelper::Init([&](const std::string& v) { got = v; });
        EXPECT_EQ(got, c.given) << "not given inside Init";
        // 300 frames are 3 s, longer than the 2 s bound, so a delayed read or write would have
        // shown up by now.
        Tick(300);
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_FALSE(log.HasPrefix("[LocalBiHelper] Get resversion")) << "the file was read";
    }
}

// Each outcome of reading the file ends in a stored value, and the type of the log line separates
// them: Log for a readable object, Warning for an empty or missing file, Error for text that is no
// JSON object.
TEST_F(LocalBiHelperTest, ValueFromThePackagedVersionFileOrTheDefaultIsStored) {
    struct Case {
        const char* name;
        // An empty string and none are different cases: "" creates an empty file, nullopt creates
        // no file.
        std::optional<std::string> file;  // none: no file
        const char* value;
        engine::LogType lineType;
        std::string line;  // prefix of the line that tells what happened ("" for none)
    };
    const std::string path = (packaged / "resversion.json").string();
    const std::vector<Case> cases = {
        {"platform found", R"({"PLATFORM":"dev","GAME":"x"})", "dev", engine::LogType::Log,
         "[LocalBiHelper] local config: {\"PLATFORM\":\"dev\""},
        {"no PLATFORM", R"({"GAME":"x"})", "DefaultBiPlatformValue", engine::LogType::Log,
         "[LocalBiHelper] local config: "},
        {"empty PLATFORM", R"({"PLATFORM":""})", "DefaultBiPlatformValue", engine::LogType::Log, ""},
        {"empty file", "", "DefaultBiPlatformValue", engine::LogType::Warning,
         "[LocalBiHelper] Invalid resversion config. filePath = " + path + ", versionJson = "},
        {"missing file", std::nullopt, "DefaultBiPlatformValue", engine::LogType::Warning,
         "[LocalBiHelper] Get resversion config failed. filePath = " + path +
             ", result = ConnectionError, responseCode = 0, error = "},
        {"not JSON", "PLATFORM=dev", "DefaultBiPlatformValue", engine::LogType::Error,
         "[LocalBiHelper] Error reading resversion config: "},
        {"JSON but no object", R"(["dev"])", "DefaultBiPlatformValue", engine::LogType::Error,
         "[LocalBiHelper] Error reading resversion config: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Without this, the value stored by the previous case would be used and the file not read
        // at all.
        engine::Preferences::DeleteKey("LocalBiPlatform");
        // The case before may have left a file, and "missing file" needs it gone. Removing a file
        // that does not exist is no error here.
        fs::remove(path);
        if (c.file) WriteBytes(path, *c.file);
        auto got = RunInit();
        EXPECT_EQ(got, c.value);
        EXPECT_EQ(Stored(), c.value);
        EXPECT_EQ(log.Count("[LocalBiHelper] GetLocalBiPlatformValue From VMSConfig (resversion)"), 1);
        EXPECT_EQ(log.Count("[LocalBiHelper] Get resversion: url = " + path), 1);
        if (!c.line.empty()) {
            bool found = false;
            // Type and prefix have to match on the same line; the right text logged at another
            // level does not count.
            for (const auto& l : log.Lines())
                if (l.type == c.lineType && l.text.rfind(c.line, 0) == 0) found = true;
            EXPECT_TRUE(found) << ::testing::PrintToString(log.Texts());
        }
        // Shows that a default came from what was read, not from the 2 s bound running out.
        EXPECT_FALSE(log.HasPrefix("[LocalBiHelper] GetLocalBiPlatformValue timeout"));
    }
}

// SetUp leaves FDebug at Verbose, where both kinds of line reach the engine log. Only with FDebug
// at None can the test tell which lines are written to the log directly.
TEST_F(LocalBiHelperTest, FileLinesGoToTheEngineLogAndTheRestThroughFDebug) {
    FDebug::Init(FLogLevel::None);  // FDebug keeps its lines off the engine log
    WriteBytes(packaged / "resversion.json", R"({"PLATFORM":"dev"})");
    EXPECT_EQ(RunInit(), "dev");
    EXPECT_FALSE(log.HasPrefix("[LocalBiHelper] GetLocalBiPlatformValue From VMSConfig"));
    EXPECT_TRUE(log.HasPrefix("[LocalBiHelper] Get resversion: url = "));
    EXPECT_TRUE(log.HasPrefix("[LocalBiHelper] local config: "));
}

TEST_F(LocalBiHelperTest, ExternalVersionFileWinsOnlyWhenAllowedAndPresent) {
    WriteBytes(packaged / "resversion.json", R"({"PLATFORM":"packaged"})");
    // The external file lives in the Settings folder under the persistent data path, which the
    // fixture points at data.
    const fs::path external = data.Path() / "Settings" / "resversion.json";
    WriteBytes(external, R"({"PLATFORM":"external"})");
    EXPECT_EQ(RunInit(), "packaged");  // EnableExternalVMS is off

    // The first run stored "packaged". With the key still there, the next Init would return it and
    // look at neither file.
    engine::Preferences::DeleteKey("LocalBiPlatform");
    controller->m_LocalSettings->EnableExternalVMS = true;
    log.Clear();
    EXPECT_EQ(RunInit(), "external");
    EXPECT_EQ(log.Count("[LocalBiHelper] Get resversion: url = " + external.string()), 1);

    engine::Preferences::DeleteKey("LocalBiPlatform");
    // The switch stays on, so this run shows the fallback to the packaged file when the external
    // one is absent.
    fs::remove(external);
    EXPECT_EQ(RunInit(), "packaged");
}

TEST_F(LocalBiHelperTest, WithoutControllerOrSettingsTheDefaultIsStored) {
    // The file holds a usable value, so getting the default proves that missing settings stop the
    // helper before it reads.
    WriteBytes(packaged / "resversion.json", R"({"PLATFORM":"dev"})");
    controller->m_LocalSettings.reset();
    EXPECT_EQ(RunInit(), "DefaultBiPlatformValue");
    EXPECT_EQ(log.Count("[LocalBiHelper] LocalSettings not found."), 1);

    engine::Preferences::DeleteKey("LocalBiPlatform");
    // The second way to have no settings: the controller itself is gone. It gives the same log
    // line and the same stored default.
    engine::DestroyNow(controller);
    log.Clear();
    EXPECT_EQ(RunInit(), "DefaultBiPlatformValue");
    EXPECT_EQ(log.Count("[LocalBiHelper] LocalSettings not found."), 1);
    EXPECT_EQ(Stored(), "DefaultBiPlatformValue");
}

TEST_F(LocalBiHelperTest, VersionFileOverHttpIsBoundedByTwoSecondsOfGameTime) {
    fs::path root = data.Path() / "cdn";
    WriteBytes(root / "resversion.json", R"({"PLATFORM":"served"})");
    devserver::DevServer server;
    auto& cdn = server.Emplace<devserver::Cdn>(root);
    server.Start();
    // With a URL as the packaged path, the same Init fetches the version file over HTTP.
    engine::App::SetPackagedAssetsPath(server.BaseUrl());

    EXPECT_EQ(RunInit(), "served");
    EXPECT_EQ(cdn.Requests("/resversion.json"), 1);

    engine::Preferences::DeleteKey("LocalBiPlatform");
    devserver::Fault serverError;
    serverError.status = 500;
    // Used up by the one request of the next Init.
    serverError.times = 1;
    cdn.SetFault("/resversion.json", serverError);
    log.Clear();
    EXPECT_EQ(RunInit(), "DefaultBiPlatformValue");
    EXPECT_TRUE(log.HasPrefix("[LocalBiHelper] Get resversion config failed. filePath = " + server.BaseUrl() +
                              "/resversion.json, result = ProtocolError, responseCode = 500, error = "))
        << ::testing::PrintToString(log.Texts());

    engine::Preferences::DeleteKey("LocalBiPlatform");
    devserver::Fault slow;
    // The server waits 3 s of real time, while 200 frames with a 1 ms pause pass in far less on a
    // normal machine. The bound is thus reached in game time with the request still open.
    slow.delaySeconds = 3;
    cdn.SetFault("/resversion.json", slow);
    log.Clear();
    int frames = 0;
    EXPECT_EQ(RunInit(&frames), "DefaultBiPlatformValue");
    // 2 s at 0.01 s a frame is 200 frames; the margin covers the frame Init starts in and rounding
    // of the summed steps.
    EXPECT_GE(frames, 199);
    EXPECT_LE(frames, 202);
    EXPECT_EQ(Stored(), "DefaultBiPlatformValue");
    EXPECT_EQ(log.Count("[LocalBiHelper] GetLocalBiPlatformValue timeout, using default value."), 1);
    // Count looks at text alone, so the level of the timeout line is checked separately.
    for (const auto& l : log.Lines())
        if (l.text.rfind("[LocalBiHelper] GetLocalBiPlatformValue timeout", 0) == 0) {
            EXPECT_EQ(l.type, engine::LogType::Warning);
        }
    // The late answer is dropped: the stored default stays.
    server.Stop();
    Tick(100);
    EXPECT_EQ(Stored(), "DefaultBiPlatformValue");
}

// Three events are sent: before Init, after two Inits, and after Dispose. Only the middle one may
// arrive, and once, so a second relay from the repeated Init would show as a duplicate line.
TEST_F(LocalBiHelperTest, RelaySendsStepEventsOnlyBetweenInitAndDispose) {
    FakeSdkManager::CreateInstance();
    // A stored value lets Init answer at once, so no file read is left running.
    engine::Preferences::SetString("LocalBiPlatform", "gp");
    LocalBiHelper::TrackEvent(LocalBiEvent::SDKInited);
    LocalBiHelper::Init([](const std::string&) {});
    LocalBiHelper::Init([](const std::string&) {});  // again: still one relay
    LocalBiHelper::TrackEvent(LocalBiEvent::ResCheckStart, std::string("ignored data"));
    LocalBiHelper::Dispose();
    LocalBiHelper::TrackEvent(LocalBiEvent::HybridDllsLoaded);
    std::vector<std::string> steps;
    for (const auto& t : log.Texts())
        if (t.rfind("[Fake][TDTrack_ClientGuildStep]", 0) == 0) steps.push_back(t);
    // Comparing the full list catches extra lines as well as missing ones. 10020 is the step sent
    // for ResCheckStart, and the data passed with it does not appear.
    EXPECT_EQ(steps, std::vector<std::string>{"[Fake][TDTrack_ClientGuildStep] roleId = , stepId = 10020"});
}

}  // namespace
