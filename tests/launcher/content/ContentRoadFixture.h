#pragma once
// The launcher's content states against real content: sets built with the content builder, packaged into the
// app's runtime path, their CDN folder served by the in-process dev server at /resources/release, the global
// settings pointing there, a progress view and description text on the controller, and step events relayed
// to the facade (whose offline implementation logs them).
//
//   ContentRoad road;
//   auto set = road.Build("main", "1", {{"boot", Where::Local, {"Local"}, 100}, {"ui", Where::Remote, {"Loading"}, 5000}});
//   road.Package(set); road.Publish(set); road.Serve(); road.InitContent(); road.Redirect("1");
//   road.f.Start<DownloadState, LoadDllState>();
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ContentCallsKit.h"
#include "../states/StatesFixture.h"
#include "engine/Preferences.h"
#include "engine/ui/Text.h"
#include "launcher/LocalAddressableHelper.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalContentCalls.h"
#include "launcher/LocalProgressView.h"
#include "platform/content/ContentBuilder.h"
#include "platform/content/ContentSystem.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "support/Files.h"

namespace contentroad {

namespace fs = std::filesystem;

inline constexpr const char* kPrefix = "http://content.placeholder.invalid/lantern";
inline constexpr const char* kMount = "/resources/release";

enum class Where { Local, Remote };

struct Group {
    std::string name;
    Where where;
    std::vector<std::string> labels;
    std::size_t bytes;       // one asset "Assets/<name>.bytes" of pseudo-random bytes, stored uncompressed
    std::uint32_t seed = 1;  // another seed gives other bytes, so another bundle
};

using testsupport::ReadBytes;
using testsupport::WriteBytes;

class ContentRoad {
public:
    ContentRoad() {
        platform::content::ContentSystem::ResetForTesting();
        LocalAddressableHelper::ResetForTesting();
        LocalContentCalls::Reset();
        auto& scene = engine::Scenes::Active();
        view = &scene.CreateObject("Progress").Add<LocalProgressView>();
        view->OnProgressChanged = [this](float v) {
            progress.push_back(v);
            progressLines.push_back(f.Lines().size());
        };
        description = &scene.CreateObject("Description").Add<engine::ui::Text>();
        f.controller->m_PrgressView = view;
        f.controller->m_DescriptionText = description;
        engine::Preferences::SetString(LocalBiHelper::LocalBiPlaytformKey, "test");
        LocalBiHelper::Init([](const std::string&) {});
    }
    ~ContentRoad() {
        LocalBiHelper::Dispose();
        platform::content::ContentSystem::ResetForTesting();
        LocalAddressableHelper::ResetForTesting();
        LocalContentCalls::Reset();
        if (server) server->Stop();
    }
    ContentRoad(const ContentRoad&) = delete;
    ContentRoad& operator=(const ContentRoad&) = delete;

    fs::path Work() const { return f.tmp.Path() / "work"; }
    fs::path RuntimePath() const { return f.Packaged() / "content"; }
    fs::path Served() const { return f.tmp.Path() / "served"; }
    std::string CdnBase() const { return server->BaseUrl() + kMount; }
    std::string ServedPath(const std::string& file) const { return std::string(kMount) + "/Android/" + file; }

    // Builds one catalog's set under work/<catalog>-<version>-<n>.
    platform::content::BuildResult Build(const std::string& catalog, const std::string& version,
                                         const std::vector<Group>& groups) {
        const fs::path dir = Work() / (catalog + "-" + version + "-" + std::to_string(++builds_));
        nlohmann::json manifest = {{"catalog", catalog}, {"groups", nlohmann::json::array()}};
        for (const auto& g : groups) {
            std::string bytes(g.bytes, '\0');
            std::uint32_t x = g.seed * 2654435761u + 17;
            for (auto& c : bytes) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            WriteBytes(dir / "src" / (g.name + ".bin"), bytes);
            manifest["groups"].push_back({{"name", g.name},
                                          {"location", g.where == Where::Local ? "local" : "remote"},
                                          {"labels", g.labels},
                                          {"compress", false},
                                          {"assets", {{{"key", "Assets/" + g.name + ".bytes"}, {"file", g.name + ".bin"}}}}});
        }
        WriteBytes(dir / "src/manifest.json", manifest.dump(1));
        platform::content::BuildOptions o;
        o.manifestPath = (dir / "src/manifest.json").string();
        o.outDir = (dir / "out").string();
        o.version = version;
        o.remotePrefix = kPrefix;
        return platform::content::BuildContent(o);
    }

    // Installs the sets' runtime folders as the app's runtime path: one settings file listing every catalog,
    // one LocalResCatalog.json listing every packaged bundle.
    void Package(const std::vector<platform::content::BuildResult>& sets) {
        fs::remove_all(RuntimePath());
        fs::create_directories(RuntimePath());
        nlohmann::json settings;
        nlohmann::json local = {{"Entries", nlohmann::json::array()}};
        for (const auto& s : sets) {
            for (const auto& e : fs::directory_iterator(s.runtimeDir))
                if (e.path().filename() != "settings.json" && e.path().filename() != "LocalResCatalog.json")
                    fs::copy(e.path(), RuntimePath() / e.path().filename(), fs::copy_options::overwrite_existing);
            auto one = nlohmann::json::parse(ReadBytes(fs::path(s.runtimeDir) / "settings.json"));
            if (settings.is_null()) {
                settings = one;
            } else {
                for (const auto& c : one["catalogs"]) settings["catalogs"].push_back(c);
            }
            const auto entries = nlohmann::json::parse(ReadBytes(fs::path(s.runtimeDir) / "LocalResCatalog.json"));
            for (const auto& e : entries["Entries"]) local["Entries"].push_back(e);
        }
        WriteBytes(RuntimePath() / "settings.json", settings.dump(1));
        WriteBytes(RuntimePath() / "LocalResCatalog.json", local.dump(1));
    }
    void Package(const platform::content::BuildResult& set) { Package(std::vector{set}); }

    // Copies the set's CDN files (catalogs and remote bundles) into the served folder's Android/.
    void Publish(const platform::content::BuildResult& set) {
        fs::create_directories(Served() / "Android");
        fs::copy(set.cdnDir, Served() / "Android", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void Serve() {
        fs::create_directories(Served());
        server = std::make_unique<devserver::DevServer>();
        cdn = &server->Emplace<devserver::Cdn>(Served(), kMount);
        server->Start();
        f.Globals().CDN = CdnBase();
    }

    // Initialises the content system on the packaged runtime path.
    void InitContent() {
        auto init = platform::content::ContentSystem::Initialize();
        ASSERT_TRUE(f.RunUntil([&] { return init.IsDone(); })) << init.ToString();
        ASSERT_EQ(init.Status(), platform::content::OperationStatus::Succeeded) << init.ErrorMessage();
        init.Release();
    }

    // The redirection CheckConfigState installs: placeholder prefix, served content address, LocalResCatalog.json.
    void Redirect(const std::string& onlineVersion) {
        f.Globals().VMSVersion = onlineVersion;
        LocalAddressableHelper::Default_Url = kPrefix;
        LocalAddressableHelper::SetLocalResourceCatalog(std::make_shared<LocalResCatalog>(
            LocalResCatalog::FromJson(ReadBytes(RuntimePath() / "LocalResCatalog.json"))));
        LocalAddressableHelper::SetRemoteConfig(f.Globals().CDN, onlineVersion);
    }

    // Runs frames of the fixture's game time with a real pause after each, so transfers move at a known pace.
    bool RunPaced(const std::function<bool()>& done, std::chrono::microseconds pause, double wallSeconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            f.Tick();
            std::this_thread::sleep_for(pause);
        }
        return true;
    }

    // Step events the launcher sent, in order (the offline facade logs each).
    std::vector<int> StepEvents() const {
        std::vector<int> out;
        const std::string prefix = "[Fake][TDTrack_ClientGuildStep] roleId = , stepId = ";
        for (const auto& t : f.Texts())
            if (t.rfind(prefix, 0) == 0) out.push_back(std::stoi(t.substr(prefix.size())));
        return out;
    }

    // Lines of the launcher's own texts from the first with this prefix on.
    std::vector<std::string> LinesFrom(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& t : f.Texts())
            if (!out.empty() || t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }

    // The bar's values taken before the first line with this text was written.
    std::vector<float> ProgressBefore(const std::string& text) const {
        const auto lines = f.Lines();
        std::size_t at = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text) {
                at = i;
                break;
            }
        std::vector<float> out;
        for (std::size_t i = 0; i < progress.size(); ++i)
            if (progressLines[i] <= at) out.push_back(progress[i]);
        return out;
    }

    double TimeOf(const std::string& text) const {
        for (const auto& l : f.Lines())
            if (l.text == text) return l.gameTime;
        return -1;
    }

    statestest::StatesFixture f;
    LocalProgressView* view = nullptr;
    engine::ui::Text* description = nullptr;
    std::vector<float> progress;  // every value the view took with its callback
    std::vector<std::size_t> progressLines;  // lines written by then
    std::unique_ptr<devserver::DevServer> server;
    devserver::Cdn* cdn = nullptr;

private:
    int builds_ = 0;
};

}  // namespace contentroad
