/*
 * Runs Global through a real frame loop to check how SetExternalDebug swaps in settings read from
 * a JSON file, which Global the static Instance() returns, and which objects outlive a scene load.
 * The fixture points persistent data at a temporary folder, so override files are written and
 * looked up there, while a recorder captures the log lines. The rejection tests compare the
 * DebugSettings pointer before and after the call, because an unchanged pointer shows that the
 * scene's own object was kept rather than refilled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "common/Error.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

class GlobalTest : public testsupport::FrameTest {
protected:
    // The data path is set before the base SetUp, so anything that one creates already sees the
    // temporary folder.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(dir.Str());
        FrameTest::SetUp();
        // The builder adds nothing, so whatever exists after loading this scene was carried over
        // from the previous one.
        engine::Scenes::RegisterBuilder("Scenes/Other", [](engine::Scene&) {});
    }
    // A started Global whose scene object carries non-default debug settings.
    Global& StartGlobal() {
        // Each value differs from what a fresh settings object holds (debug mode on, Dev login, a
        // built-in URL), so a test can tell the scene's settings from defaults.
        auto& g = engine::Scenes::CreateObject("Global").Add<Global>();
        g.DebugSettings->EnableDebugMode = false;
        g.DebugSettings->LoginMode = LoginModeEnum::Online;
        g.DebugSettings->DevServerListUrl = "from the scene";
        // The object starts during this tick, and starting is what registers it as the instance.
        engine::FrameLoop::Instance().Tick();
        return g;
    }
    void WriteOverride(const std::string& json) { testsupport::WriteBytes(dir.Path() / "Settings" / "DebugSettings.json", json); }

    testsupport::TempDir dir;
    testsupport::LogCapture rec;
};

TEST_F(GlobalTest, SwitchOffLogsFalseAndKeepsTheScenesObject) {
    auto& g = StartGlobal();
    auto scenes = g.DebugSettings;
    // The file exists and would be accepted, so only the false switch can explain the unchanged
    // pointer.
    WriteOverride("{}");
    g.SetExternalDebug(false, "Settings/DebugSettings.json");
    // Comparing the whole list also proves that exactly one line was logged.
    EXPECT_EQ(rec.Texts(LogType::Log), std::vector<std::string>{"useExternalFile:False"});
    EXPECT_EQ(g.DebugSettings, scenes);
}

TEST_F(GlobalTest, MissingFileLogsTrueAndChangesNothing) {
    auto& g = StartGlobal();
    auto scenes = g.DebugSettings;
    // No override was written, and that is a normal state: the switch is logged, but no warning
    // follows.
    g.SetExternalDebug(true, "Settings/DebugSettings.json");
    EXPECT_EQ(rec.Texts(LogType::Log), std::vector<std::string>{"useExternalFile:True"});
    EXPECT_EQ(g.DebugSettings, scenes);
    EXPECT_TRUE(rec.Texts(LogType::Warning).empty());
    // A folder at the path is no file either.
    fs::create_directories(dir.Path() / "Settings" / "DebugSettings.json");
    g.SetExternalDebug(true, "Settings/DebugSettings.json");
    EXPECT_EQ(g.DebugSettings, scenes);
    EXPECT_TRUE(rec.Texts(LogType::Warning).empty());
}

// Keys absent from the JSON take the defaults of a new settings object, not the scene's values.
// With "{}", Online becomes Dev and debug mode goes from false back to true.
TEST_F(GlobalTest, AnOverrideStartsFromFreshDefaults) {
    struct Case {
        std::string json;
        LoginModeEnum login;
        ReleaseTypeEnum release;
        bool debugMode;
    };
    // Enums may be given by number or by name, key case is ignored and unknown keys are skipped.
    // When two spellings of one key are present, as in the last row, the exact spelling's false is
    // the result.
    const Case cases[] = {
        {"{}", LoginModeEnum::Dev, ReleaseTypeEnum::PreRelease, true},
        {R"({"LoginMode": 2})", LoginModeEnum::Online, ReleaseTypeEnum::PreRelease, true},
        {R"({"ReleaseType": 1, "LoginMode": 1})", LoginModeEnum::Dev, ReleaseTypeEnum::Production, true},
        {R"({"loginmode": "Online", "RELEASETYPE": "Production", "unknown": [1]})", LoginModeEnum::Online,
         ReleaseTypeEnum::Production, true},
        {R"({"EnableDebugMode": false, "enabledebugmode": true})", LoginModeEnum::Dev, ReleaseTypeEnum::PreRelease, false},
    };
    for (const Case& c : cases) {
        engine::Scenes::Reset();
        auto& g = StartGlobal();
        WriteOverride(c.json);
        g.SetExternalDebug(true, "Settings/DebugSettings.json");
        const DebugSettings& d = *g.DebugSettings;
        EXPECT_EQ(d.LoginMode, c.login) << c.json;
        EXPECT_EQ(d.ReleaseType, c.release) << c.json;
        EXPECT_EQ(d.EnableDebugMode, c.debugMode) << c.json;
        // The expected URL is the test address plus a fixed path, so "from the scene" must not
        // survive an override.
        EXPECT_EQ(d.DevServerListUrl, std::string(LANTERN_TEST_DEV_SERVER_ADDRESS) + "/global/server/list") << c.json;
        // The recorder is not cleared within this loop, so a warning from one case would fail the
        // later ones too.
        EXPECT_TRUE(rec.Texts(LogType::Warning).empty()) << c.json;
    }
}

TEST_F(GlobalTest, ABadOverrideIsOneWarningAndKeepsTheScenesObject) {
    // In order: a syntax error, a root that is no object, an unknown enum name and a string where
    // a boolean belongs. None may leave a half-applied result.
    const std::string bad[] = {"not json", "[1, 2]", R"({"LoginMode": "Sideways"})", R"({"EnableDebugMode": "yes"})"};
    for (const auto& json : bad) {
        engine::Scenes::Reset();
        rec.Clear();
        auto& g = StartGlobal();
        auto scenes = g.DebugSettings;
        WriteOverride(json);
        g.SetExternalDebug(true, "Settings/DebugSettings.json");
        EXPECT_EQ(g.DebugSettings, scenes) << json;
        EXPECT_EQ(g.DebugSettings->DevServerListUrl, "from the scene");
        EXPECT_EQ(rec.Texts(LogType::Warning).size(), 1u) << json;
    }
    // Paths that leave the persistent-data folder are not read.
    testsupport::WriteBytes(dir.Path().parent_path() / (dir.Path().filename().string() + "-outside.json"), "{}");
    // This is still the Global from the last round of the loop.
    auto& g = Global::Instance();
    auto scenes = g.DebugSettings;
    rec.Clear();
    // The target exists and holds valid JSON, so the refusal comes from the path and not from the
    // content.
    g.SetExternalDebug(true, "../" + dir.Path().filename().string() + "-outside.json");
    g.SetExternalDebug(true, "/etc/hostname");
    EXPECT_EQ(g.DebugSettings, scenes);
    // One warning per call. A missing file inside the folder gives none, so the count separates
    // refusal from absence.
    EXPECT_EQ(rec.Texts(LogType::Warning).size(), 2u);
    // The file lies beside the temporary folder, not in it, so it is removed by hand.
    fs::remove(dir.Path().parent_path() / (dir.Path().filename().string() + "-outside.json"));
}

TEST_F(GlobalTest, InstanceRegistrationFollowsStartsAndDestroys) {
    EXPECT_THROW(Global::Instance(), foundation::NullReferenceError);
    // EXPECT_THROW checks the type only; this second call checks the message.
    try {
        Global::Instance();
    } catch (const foundation::NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "Global instance not found. Please ensure that the Global object is present in the scene.");
    }
    // Found in the scene before its start.
    auto& first = engine::Scenes::CreateObject("first").Add<Global>();
    EXPECT_EQ(&Global::Instance(), &first);
    engine::FrameLoop::Instance().Tick();
    // A later start replaces the registration; destroying the older one leaves it.
    auto& second = engine::Scenes::CreateObject("second").Add<Global>();
    engine::FrameLoop::Instance().Tick();
    EXPECT_EQ(&Global::Instance(), &second);
    engine::DestroyNow(&first.Owner());
    EXPECT_EQ(&Global::Instance(), &second);
    engine::DestroyNow(&second.Owner());
    // With both objects gone there is neither a registration nor anything in the scene to fall
    // back on.
    engine::FrameLoop::Instance().Tick();
    EXPECT_THROW(Global::Instance(), foundation::NullReferenceError);
}

TEST_F(GlobalTest, OnlyRootObjectsSurviveSceneLoads) {
    auto& root = engine::Scenes::CreateObject("root");
    root.Add<Global>();
    auto& child = engine::Scenes::CreateObject("parent").CreateChild("child");
    auto& childGlobal = child.Add<Global>();
    auto& keeper = engine::Scenes::CreateObject("keeper");
    keeper.Add<DontDestroyOnLoad>();
    auto& keeperChild = engine::Scenes::CreateObject("parent2").CreateChild("kc");
    keeperChild.Add<DontDestroyOnLoad>();
    // A Ref tests false once its object is destroyed, so it can be asked after the load, when a
    // plain reference might dangle.
    engine::Ref<engine::SceneObject> rootRef(root), childRef(child), keeperRef(keeper), keeperChildRef(keeperChild);
    engine::FrameLoop::Instance().Tick();  // the child Global starts last and is the registered one
    EXPECT_EQ(&Global::Instance(), &childGlobal);
    engine::Scenes::Load("Scenes/Other");
    engine::FrameLoop::Instance().Tick();
    EXPECT_TRUE(rootRef);
    EXPECT_TRUE(keeperRef);
    // The child carries the same component as the surviving root; only its place below a parent
    // differs.
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(keeperChildRef);
    // The destroyed child cleared the registration; the survivor is found again.
    EXPECT_EQ(&Global::Instance(), rootRef->Get<Global>());
}

}  // namespace
