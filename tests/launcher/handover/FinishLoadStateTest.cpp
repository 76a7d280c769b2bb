// The hand-over on the real content system: the game's entry found in the type registry, the launcher
// scene loaded from a local content set in single mode, the bar and the step events after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../ContentCallsKit.h"
#include "HandOverKit.h"
#include "common/Error.h"
#include "launcher/states/FinishLoadState.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "platform/hotupdate/TypeRegistry.h"

using namespace handovertest;
namespace hotupdate = platform::hotupdate;

namespace {

constexpr const char* kTestScene = "Assets/Test/Game.scene";

std::vector<std::byte> FileBytes(const std::string& key) {
    auto text = testsupport::ReadBytes(GamePayload(key).file);
    auto bytes = std::as_bytes(std::span(text));
    return {bytes.begin(), bytes.end()};
}

// What LoadDllState leaves behind: the metadata registered, GameFrame and GameMain loaded.
void LoadGameModules() {
    auto meta = FileBytes(kAotKey);
    ASSERT_EQ(hotupdate::RegisterSupplementaryMetadata(meta, hotupdate::MetadataMode::Superset),
              hotupdate::MetadataResult::Ok);
    hotupdate::ModuleLoader::LoadFromBytes(FileBytes(kFrameKey));
    hotupdate::ModuleLoader::LoadFromBytes(FileBytes(kGameKey));
}

bool SceneLoaded(const std::string& path) {
    for (auto* scene : engine::Scenes::Loaded())
        if (scene->Path() == path) return true;
    return false;
}

class FinishLoadStateTest : public ::testing::Test {
protected:
    HandOverFixture f;
};

TEST_F(FinishLoadStateTest, CallsTheGameEntryLoadsItsSceneEndsTheBarAtOneAndSilencesStepEvents) {
    f.PackageGame();
    LoadGameModules();
    auto& view = f.AddView(0.6f, /*persistent=*/true);
    std::vector<float> values;
    view.OnProgressChanged = [&](float v) { values.push_back(v); };
    f.Start<FinishLoadState>();
    // The entry ran inside Enter, the scene load was asked for before it returned, and the events are off.
    EXPECT_TRUE(f.InOrder({"FinishLoadState: Enter",
                           "FinishLoadState: Successfully called InitialSettings.SetInitials via reflection."}));
    LocalBiHelper::TrackEvent(LocalBiEvent::ResDownloadStart);
    EXPECT_TRUE(f.steps->steps.empty());

    ASSERT_TRUE(f.RunUntilLine("FinishLoadState: LoadLauncherScene Success")) << ::testing::PrintToString(f.Texts());
    EXPECT_TRUE(SceneLoaded(kLauncherScene));
    // Single mode: the bootstrap scene and its controller are gone; the persistent bar still took the end.
    EXPECT_EQ(engine::Scenes::FindFirst<LocalLoadingController>(), nullptr);
    EXPECT_EQ(view.GetProgress(), 1.0f);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 1.0f);
    for (float v : values) EXPECT_GE(v, 0.9f);
    EXPECT_TRUE(f.Errors().empty()) << ::testing::PrintToString(f.Errors());
    f.Frames(3);
    EXPECT_TRUE(f.Has("GameMain: the game is running"));
    EXPECT_EQ(f.Count("FinishLoadState: LoadLauncherScene Success"), 1);
}

// A game entry that cannot be called is logged; the scene loads all the same.
struct EntryCase {
    const char* name;
    std::function<void()> prepare;
    const char* error;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class FinishLoadStateEntry : public FinishLoadStateTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FinishLoadStateEntry, IsLoggedAndTheSceneStillLoads) {
    f.Package({}, {}, {kTestScene});
    int built = 0;
    engine::Scenes::RegisterBuilder(kTestScene, [&](engine::Scene&) { ++built; });
    f.settings->LauncherPath = kTestScene;
    GetParam().prepare();
    f.Start<FinishLoadState>();
    EXPECT_EQ(f.Errors(), std::vector<std::string>{GetParam().error});
    EXPECT_FALSE(f.Has("FinishLoadState: Successfully called InitialSettings.SetInitials via reflection."));
    ASSERT_TRUE(f.RunUntilLine("FinishLoadState: LoadLauncherScene Success"));
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(SceneLoaded(kTestScene));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishLoadStateEntry,
    ::testing::Values(
        EntryCase{"NoType", [] {},
                  "FinishLoadState: Type 'Lantern.InitialSettings' not found. Make sure the class and assembly names "
                  "are correct."},
        EntryCase{"TypeInAnotherModule",
                  [] { hotupdate::TypeRegistry::Instance().Register("GameFrame", hotupdate::TypeDefinition("Lantern.InitialSettings").Method("SetInitials", [] {})); },
                  "FinishLoadState: Type 'Lantern.InitialSettings' not found. Make sure the class and assembly names "
                  "are correct."},
        EntryCase{"NoMethod",
                  [] { hotupdate::TypeRegistry::Instance().Register("GameMain", hotupdate::TypeDefinition("Lantern.InitialSettings").Method("Other", [] {})); },
                  "FinishLoadState: Method 'SetInitials' not found in 'Lantern.InitialSettings'."},
        EntryCase{"Throws",
                  [] {
                      hotupdate::TypeRegistry::Instance().Register(
                          "GameMain", hotupdate::TypeDefinition("Lantern.InitialSettings").Method("SetInitials", []() -> void {
                              throw common::InvalidOperationError("the game refused to start");
                          }));
                  },
                  "FinishLoadState: An error occurred while calling InitialSettings.SetInitials via reflection: the "
                  "game refused to start"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinishLoadStateTest, AFailedSceneLoadIsRetriedEachSecondUntilItSucceeds) {
    // The scene is in the catalog, but no builder is registered for it yet: each load ends failed.
    f.Package({}, {}, {kTestScene});
    f.settings->LauncherPath = kTestScene;
    f.Start<FinishLoadState>();
    const std::string failed = "FinishLoadState: LoadLauncherScene Failed: scene 'Assets/Test/Game.scene' names the "
                               "builder 'Assets/Test/Game.scene', which is not registered";
    ASSERT_TRUE(f.RunUntil([&] { return f.Count(failed) == 3; })) << ::testing::PrintToString(f.Texts());
    EXPECT_FALSE(f.Has("FinishLoadState: LoadLauncherScene Success"));

    // Each failure is followed, one second of game time later, by the retry line and a new attempt.
    std::vector<double> failedAt, retryAt;
    for (const auto& line : f.Lines()) {
        if (line.text == failed) failedAt.push_back(line.gameTime);
        if (line.text == "FinishLoadState: Retry LoadLauncherScene") retryAt.push_back(line.gameTime);
    }
    ASSERT_EQ(retryAt.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(retryAt[i] - failedAt[i], 0.99);
        EXPECT_LE(retryAt[i] - failedAt[i], 1.11);
    }

    int built = 0;
    engine::Scenes::RegisterBuilder(kTestScene, [&](engine::Scene&) { ++built; });
    ASSERT_TRUE(f.RunUntilLine("FinishLoadState: LoadLauncherScene Success"));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(f.Count("FinishLoadState: Retry LoadLauncherScene"), 3);
    f.Frames(20);
    EXPECT_EQ(f.Count("FinishLoadState: Retry LoadLauncherScene"), 3);
}

TEST_F(FinishLoadStateTest, ASceneLoadWithoutAValidHandleIsRetriedToo) {
    contentcalls::ScopedContentCalls calls;
    int attempts = 0;
    calls->LoadScene = [&](const std::string& key, engine::LoadMode mode, bool activate, int priority) {
        EXPECT_EQ(mode, engine::LoadMode::Single);
        EXPECT_TRUE(activate);
        EXPECT_EQ(priority, 100);
        if (attempts++ < 2) return contentcalls::Invalid<LocalContentCalls::SceneInstance>();
        return LocalContentCalls::Default().LoadScene(key, mode, activate, priority);
    };
    f.Package({}, {}, {kTestScene});
    engine::Scenes::RegisterBuilder(kTestScene, [](engine::Scene&) {});
    f.settings->LauncherPath = kTestScene;
    f.Start<FinishLoadState>();
    ASSERT_TRUE(f.RunUntilLine("FinishLoadState: LoadLauncherScene Success"));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(f.Count("FinishLoadState: LoadLauncherScene Failed: loadSceneHandle is not valid"), 2);
    EXPECT_EQ(f.Count("FinishLoadState: Retry LoadLauncherScene"), 2);
    EXPECT_TRUE(SceneLoaded(kTestScene));
}

}  // namespace
