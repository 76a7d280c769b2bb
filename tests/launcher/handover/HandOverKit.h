#pragma once
// Shared by the code-module and hand-over tests: content sets holding the sample game's payloads (built
// with the real content builder, loaded by the real content system), and a facade that records step events.
//
//   HandOverFixture f;
//   f.Package({GamePayload(kFrameKey)}, {{"Assets/_Project/Res/AOT/bad.dll.bytes", "not metadata"}});
//   f.Start<LoadDllState, FinishLoadState>();
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../states/StatesFixture.h"
#include "launcher/LocalBiHelper.h"
#include "engine/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "launcher/LocalProgressView.h"
#include "platform/content/ContentBuilder.h"
#include "platform/content/ContentSystem.h"

namespace handovertest {

inline constexpr const char* kAotKey = "Assets/_Project/Res/AOT/lantern.dll.bytes";
inline constexpr const char* kFrameKey = "Assets/_Project/Res/HotFrame/GameFrame.dll.bytes";
inline constexpr const char* kGameKey = "Assets/_Project/Res/HotGame/GameMain.dll.bytes";
inline constexpr const char* kLauncherScene = "Assets/_Project/Res/Scenes/Launcher.scene";

// An asset of a content set: its key and the file holding its bytes.
struct AssetFile {
    std::string key;
    std::string file;
};

inline AssetFile GamePayload(const std::string& key) { return {key, std::string(LANTERN_GAME_PAYLOADS) + "/" + key}; }

// The offline facade, also recording the step events it was sent.
class StepSdk : public statestest::RecordingSdk {
public:
    void TDTrack_ClientGuildStep(std::int32_t stepId, const std::string& roleId, std::int64_t roleCreateTime) override {
        steps.push_back(stepId);
        RecordingSdk::TDTrack_ClientGuildStep(stepId, roleId, roleCreateTime);
    }
    std::vector<std::int32_t> steps;
};

class HandOverFixture : public statestest::StatesFixture {
public:
    HandOverFixture() {
        platform::content::ContentSystem::ResetForTesting();
        steps = &engine::Scenes::Active().CreateObject("_Steps").Add<StepSdk>();
        steps->Install();
        // Step events reach the facade between Init and Dispose; a stored platform answers Init at once.
        engine::Preferences::SetString(LocalBiHelper::LocalBiPlaytformKey, "test");
        LocalBiHelper::Init(nullptr);
        settings->EnableHybrid = true;
        settings->HybridAOTAssemblies = {"lantern"};
        settings->HybridHotFrameAssemblies = {"GameFrame"};
        settings->HybridHotGameAssemblies = {"GameMain"};
    }
    ~HandOverFixture() { platform::content::ContentSystem::ResetForTesting(); }

    // Builds one local content set: group "GameCode" with the assets (and the launcher scene when asked),
    // plus the given texts as files of group "Extra"; makes it the runtime path and initialises the
    // content system.
    void Package(const std::vector<AssetFile>& assets, const std::vector<std::pair<std::string, std::string>>& texts = {},
                 const std::vector<std::string>& scenes = {kLauncherScene}) {
        namespace fs = std::filesystem;
        const fs::path src = tmp.Path() / "content-src";
        nlohmann::ordered_json code = {{"name", "GameCode"}, {"location", "local"}, {"assets", nlohmann::json::array()}};
        for (const auto& a : assets) code["assets"].push_back({{"key", a.key}, {"file", a.file}, {"type", "bytes"}});
        code["scenes"] = nlohmann::json::array();
        for (const auto& s : scenes) code["scenes"].push_back({{"key", s}});
        nlohmann::ordered_json manifest = {{"catalog", "main"}, {"groups", {code}}};
        if (!texts.empty()) {
            nlohmann::ordered_json extra = {{"name", "Extra"}, {"location", "local"}, {"assets", nlohmann::json::array()}};
            int n = 0;
            for (const auto& [key, bytes] : texts) {
                auto file = src / ("extra" + std::to_string(n++) + ".bin");
                testsupport::WriteBytes(file, bytes);
                extra["assets"].push_back({{"key", key}, {"file", file.string()}, {"type", "bytes"}});
            }
            manifest["groups"].push_back(extra);
        }
        testsupport::WriteBytes(src / "manifest.json", manifest.dump(2));
        platform::content::BuildOptions options;
        options.manifestPath = (src / "manifest.json").string();
        options.outDir = (tmp.Path() / "content-out").string();
        options.version = "1.0.0";
        options.remotePrefix = "http://content.placeholder.invalid/lantern";
        auto built = platform::content::BuildContent(options);
        platform::content::ContentSystem::SetRuntimePath(built.runtimeDir);
        auto init = platform::content::ContentSystem::Initialize();
        ASSERT_TRUE(RunUntil([&] { return init.IsDone(); })) << "content system did not initialise";
        ASSERT_EQ(init.Status(), platform::content::OperationStatus::Succeeded) << init.ErrorMessage();
        init.Release();
    }
    void PackageGame() { Package({GamePayload(kAotKey), GamePayload(kFrameKey), GamePayload(kGameKey)}); }

    // A fill-mode progress bar at `start`, given to the controller. In the persistent scene it outlives the
    // bootstrap scene, as a view that the hand-over still holds.
    LocalProgressView& AddView(float start, bool persistent = false) {
        auto& scene = persistent ? engine::Scenes::Persistent() : engine::Scenes::Active();
        auto& root = scene.CreateObject("Progress");
        auto& view = root.Add<LocalProgressView>();
        auto& bar = root.CreateChild("Bar");
        view._progressRtsfm = &bar.Add<engine::ui::Rect>();
        bar.Add<engine::ui::Image>().SetKind(engine::ui::ImageKind::Filled);
        auto init = view.Init(start);
        EXPECT_TRUE(init.IsDone());
        controller->m_PrgressView = &view;
        return view;
    }

    // Indexes of the lines in the log; -1 for a line not written.
    int IndexOf(const std::string& text, int from = 0) const {
        auto texts = Texts();
        for (int i = from; i < static_cast<int>(texts.size()); ++i)
            if (texts[i] == text) return i;
        return -1;
    }
    // True when every line was written, in this order (other lines may come between).
    bool InOrder(const std::vector<std::string>& expected) const {
        int at = 0;
        for (const auto& e : expected) {
            int i = IndexOf(e, at);
            if (i < 0) return false;
            at = i + 1;
        }
        return true;
    }
    bool HasPrefix(const std::string& prefix) const {
        for (const auto& t : Texts())
            if (t.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> Errors() const { return OfType(engine::LogType::Error); }

    StepSdk* steps = nullptr;
};

}  // namespace handovertest
