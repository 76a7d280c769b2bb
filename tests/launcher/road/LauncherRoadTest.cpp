// The launcher program from a fresh data folder to the game's launcher scene: the packaged road, the remote
// road against a development server in this test (its CDN folder built here or by the build), and a content
// set published again with a new version. Step events are read from the facade's own log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../states/AppProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "platform/content/ContentBuilder.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "devserver/VersionService.h"

namespace fs = std::filesystem;
using statestest::AppProcess;

namespace {

const char* const kLauncher = LANTERN_LAUNCHER_BIN;
const std::string kMount = "/resources/release";

// Step ids the facade was sent, in order.
std::vector<int> Steps(const std::string& out) {
    std::vector<int> steps;
    static const std::regex step(R"(\[Kova\]\[TDTrack_ClientGuildStep\] roleId = , stepId = (\d+))");
    for (std::sregex_iterator it(out.begin(), out.end(), step), end; it != end; ++it) steps.push_back(std::stoi((*it)[1]));
    return steps;
}

// Bundle requests at the CDN, by file name.
std::vector<std::string> BundlesAsked(const devserver::Cdn& cdn, const fs::path& folder) {
    std::vector<std::string> asked;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".bundle" && cdn.Requests(kMount + "/Android/" + name) > 0)
            for (int i = 0; i < cdn.Requests(kMount + "/Android/" + name); ++i) asked.push_back(name);
    }
    return asked;
}

// Name of the group's bundle in a catalog file.
std::string BundleOf(const fs::path& catalog, const std::string& group) {
    auto json = nlohmann::ordered_json::parse(testsupport::ReadBytes(catalog));
    for (const auto& bundle : json["bundles"]) {
        const std::string name = bundle["name"];
        if (name.rfind(group + "_", 0) == 0) return name;
    }
    return "";
}

struct AppRun {
    int exitCode;
    std::string out;
};

AppRun RunToHandOver(const fs::path& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data-dir", data.string(), "--headless", "--verbose", "--accept-privacy",
                                     "--target-fps", "0", "--exit-after-handover", "--frames", "20000"};
    args.insert(args.end(), extra.begin(), extra.end());
    AppProcess app(kLauncher, args, false);
    // No signal: wait for the app's own exit.
    int code = app.Stop(0, 90);
    return {code, app.Output()};
}

void ExpectHandOver(const AppRun& run) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"((^|\n)lantern-launcher: hand-over at frame \d+\n)"))) << run.out;
    EXPECT_NE(run.out.find("FinishLoadState: LoadLauncherScene Success"), std::string::npos);
    EXPECT_NE(run.out.find("GameMain: the game is running"), std::string::npos);
    EXPECT_EQ(run.out.find("not built yet"), std::string::npos) << run.out;
}

}  // namespace

TEST(LauncherRoadTest, FramesEndingBeforeTheHandOverExitWithTwoNamingTheState) {
    testsupport::TempDir tmp{"lantern-road"};
    AppProcess app(kLauncher, {"--data-dir", (tmp.Path() / "data").string(), "--headless", "--accept-privacy",
                               "--exit-after-handover", "--frames", "2"},
                   false);
    EXPECT_EQ(app.Stop(0, 60), 2) << app.Output();
    // Two frames end within the start-up (or, on a quick machine, the consent) state.
    EXPECT_TRUE(std::regex_match(app.Output(),
                                 std::regex(R"(lantern-launcher: no hand-over within 2 frames \(state: (InitState|PrivacyState)\)\n)")))
        << app.Output();
}

TEST(LauncherRoadTest, PackagedRoadLoadsTheGameFromThePackageAndHandsOver) {
    testsupport::TempDir tmp{"lantern-road"};
    AppRun run = RunToHandOver(tmp.Path() / "data");
    ExpectHandOver(run);
    // Remote content off: no catalog check and no download, so no events between these two.
    EXPECT_EQ(Steps(run.out), (std::vector<int>{10010, 10050})) << run.out;
    EXPECT_NE(run.out.find("LoadHotGameAssembly, name 'GameMain.dll'"), std::string::npos);
}

TEST(LauncherRoadTest, RemoteRoadUpdatesTheCatalogDownloadsTheLoadingBundleOnlyAndHandsOver) {
    devserver::DevServer server;
    auto& vms = server.Emplace<devserver::VersionService>();
    vms.SetDefaultOnlineVersion(LANTERN_CONTENT_VERSION);
    const fs::path cdnFolder = fs::path(LANTERN_CDN_DIR);
    auto& cdn = server.Emplace<devserver::Cdn>(cdnFolder, kMount);
    server.Start();

    testsupport::TempDir tmp{"lantern-road"};
    AppRun run = RunToHandOver(tmp.Path() / "data", {"--remote", "--server", server.BaseUrl()});
    ExpectHandOver(run);
    EXPECT_EQ(Steps(run.out), (std::vector<int>{10010, 10020, 10030, 10040, 10050})) << run.out;
    const std::string catalog = kMount + "/Android/catalog_main_" + LANTERN_CONTENT_VERSION;
    // The hash is read by the check and again by the update, which verifies the catalog against it.
    EXPECT_GE(cdn.Requests(catalog + ".hash"), 1);
    EXPECT_EQ(cdn.Requests(catalog + ".json"), 1);
    // GameCode and LocalText come from the package: the only bundle asked for is the Loading one.
    const std::string loading = BundleOf(cdnFolder / "Android" / ("catalog_main_" LANTERN_CONTENT_VERSION ".json"), "LoadingText");
    ASSERT_FALSE(loading.empty());
    EXPECT_EQ(BundlesAsked(cdn, cdnFolder / "Android"), std::vector<std::string>{loading});
    EXPECT_EQ(vms.Requests().size(), 1u);
}

TEST(LauncherRoadTest, AContentSetPublishedWithANewVersionDownloadsOnlyTheChangedBundle) {
    testsupport::TempDir tmp{"lantern-road"};
    // Two versions of the app's CDN set from the build's own manifest; 2.0.0 changes the loading tips only.
    const fs::path content = tmp.Path() / "content";
    fs::create_directories(content);
    fs::copy(LANTERN_SOURCE_CONTENT_DIR "/text", content / "text", fs::copy_options::recursive);
    auto build = [&](const std::string& version) {
        platform::content::BuildOptions options;
        options.manifestPath = LANTERN_CDN_MANIFEST;
        options.outDir = (tmp.Path() / ("out-" + version)).string();
        options.version = version;
        options.remotePrefix = LANTERN_CONTENT_REMOTE_PREFIX;
        options.vars["CONTENT"] = content.string();
        // Signed with the build's key: the app refuses unsigned remote catalogs.
        options.signingKeyPem = testsupport::ReadBytes(LANTERN_CONTENT_SIGNING_KEY_FILE);
        auto built = platform::content::BuildContent(options);
        // The CDN folder keeps every version published, as the build's does.
        fs::copy(tmp.Path() / ("out-" + version) / "cdn", tmp.Path() / "cdn",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return built;
    };
    build("1.0.0");
    testsupport::WriteBytes(content / "text" / "LoadingTips.txt", "Tips of the second version.\n");
    build("2.0.0");
    const fs::path android = tmp.Path() / "cdn" / "Android";
    const std::string loading1 = BundleOf(android / "catalog_main_1.0.0.json", "LoadingText");
    const std::string loading2 = BundleOf(android / "catalog_main_2.0.0.json", "LoadingText");
    ASSERT_NE(loading1, loading2);
    for (const char* group : {"GameCode", "LocalText"})
        ASSERT_EQ(BundleOf(android / "catalog_main_1.0.0.json", group), BundleOf(android / "catalog_main_2.0.0.json", group));

    devserver::DevServer server;
    auto& vms = server.Emplace<devserver::VersionService>();
    auto& cdn = server.Emplace<devserver::Cdn>(tmp.Path() / "cdn", kMount);
    server.Start();
    const fs::path data = tmp.Path() / "data";

    vms.SetDefaultOnlineVersion("1.0.0");
    AppRun first = RunToHandOver(data, {"--remote", "--server", server.BaseUrl()});
    ExpectHandOver(first);
    EXPECT_EQ(BundlesAsked(cdn, android), std::vector<std::string>{loading1});

    cdn.ResetStats();
    vms.SetDefaultOnlineVersion("2.0.0");
    AppRun second = RunToHandOver(data, {"--remote", "--server", server.BaseUrl()});
    ExpectHandOver(second);
    EXPECT_EQ(cdn.Requests(kMount + "/Android/catalog_main_2.0.0.json"), 1);
    EXPECT_EQ(BundlesAsked(cdn, android), std::vector<std::string>{loading2});
    EXPECT_EQ(Steps(second.out), (std::vector<int>{10010, 10020, 10030, 10040, 10050})) << second.out;
}
