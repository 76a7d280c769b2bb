// The configuration state on real files: LocalResCatalog.json in its shapes, with remote content on and off.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ContentRoadFixture.h"
#include "launcher/LocalAddressableHelper.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/LoadDllState.h"
#include "platform/content/ContentSystem.h"

using contentroad::ContentRoad;
using platform::content::ContentSystem;

namespace {

// No server is started in these tests. The value only has to reappear in the SetRemoteConfig
// lines.
const std::string kCdn = "http://127.0.0.1:9/resources/release";

// Whether the redirection's failure hook is installed: a failing content call reports through it.
bool HooksInstalled(ContentRoad& road) {
    // Wipes the log so that only the failing load below can add errors, which means callers must
    // finish their own line checks first. No frame is run before reading the log, so the failure
    // has to be reported within the call itself.
    road.f.ClearLines();
    auto failed = ContentSystem::LoadAsset("Assets/Nothing.bytes");
    const bool viaHook = road.f.OfType(engine::LogType::Error).size() == 1 &&
                         road.f.OfType(engine::LogType::Error)[0].rfind("Addressabls exception, handle:", 0) == 0;
    failed.Release();
    return viaHook;
}

// One shape of the file and what the state should make of it. The warning and the json line are
// independent: an empty file gives both, a file that doesn't parse gives only the warning.
struct FileCase {
    const char* name;
    std::optional<std::string> text;  // none: no file
    // Whether the redirection is set up, seen both in the SetRemoteConfig lines and in the failure
    // hook.
    bool installs;
    std::string warningPrefix;  // "" when there is none
    bool jsonLine;
};

// The messages contain the full file path, which lies in each fixture's own folder, so the table
// is built for a given path. Warnings are matched by prefix, leaving the error's wording after it
// open. Missing or null Entries still count as a usable catalog, while a root that isn't an object
// does not.
std::vector<FileCase> FileCases(const std::string& path) {
    return {
        {"absent", std::nullopt, false, "failed to load LocalResourceCatalogName, path: " + path + ", error：", false},
        {"empty", "", false, "failed to load LocalResourceCatalogName, path: " + path + ", error：", true},
        {"not JSON", "Entries =", false,
         "CheckConfigState: LoadLocalResCatalog, path: " + path + ", error: InvalidDataError: ", false},
        {"not an object", "[1]", false,
         "CheckConfigState: LoadLocalResCatalog, path: " + path + ", error: InvalidDataError: ", false},
        {"Entries absent", R"({"Other": 1})", true, "", true},
        {"Entries null", R"({"Entries": null})", true, "", true},
        {"one entry", R"({"Entries": [{"PrimaryKey": "boot.bundle", "RuntimePath": "boot.bundle"}]})", true, "", true},
    };
}

}  // namespace

TEST(CheckConfigStateTest, InitLineWhenBuilt) {
    ContentRoad road;
    // Drops whatever the fixture logged while being set up, so the comparison covers only what
    // building the state writes.
    road.f.ClearLines();
    auto state = LocalLoadingState::Create<CheckConfigState>(*road.f.controller);
    EXPECT_EQ(road.f.Texts(), std::vector<std::string>{"CheckConfigState: Init"});
}

TEST(CheckConfigStateTest, RemoteOnReadsTheCatalogFileThenAsksForTheCatalogUpdate) {
    // The real path exists only once a ContentRoad has been made inside the loop, so the table is
    // first built with an empty path just to count its rows.
    const std::size_t count = FileCases("").size();
    for (std::size_t i = 0; i < count; ++i) {
        ContentRoad road;
        const std::string file = road.RuntimePath().string() + "/LocalResCatalog.json";
        const FileCase c = FileCases(file)[i];
        SCOPED_TRACE(c.name);
        // The absent case has no text and writes nothing, unlike the empty case, which writes a
        // file of zero bytes.
        if (c.text) contentroad::WriteBytes(file, *c.text);
        road.f.settings->EnableRemoteBundles = true;
        road.f.Globals().CDN = kCdn;
        road.f.Globals().VMSVersion = "1.0.0";

        road.f.Start<CheckConfigState, CheckCatalogState, LoadDllState>();
        ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<CheckCatalogState>(); }));
        // Holds for every row, so the default address comes from the settings even when the file
        // can't be used.
        EXPECT_EQ(LocalAddressableHelper::Default_Url, road.f.settings->RemoteDefaultRuntimePrefix);

        std::vector<std::string> expected = {"CheckConfigState: Enter", "CheckConfigState: LoadRemoteConfig",
                                             "CheckConfigState: LoadLocalResCatalog"};
        if (c.installs) {
            expected.push_back("SetRemoteConfig: CDN_URL = " + kCdn + "  version = 1.0.0");
            expected.push_back("SetRemoteConfig: platformUri = " + kCdn + "/Android");
        }
        const auto lines = road.LinesFrom("CheckConfigState: Enter");
        // Compares only the fixed opening lines; "next" then walks over the optional ones. For
        // "one entry" the opening takes 5 lines, the json line is at index 5 and the next state's
        // Enter at 6. For "empty" it takes 3, with the warning at 3, the json line at 4 and Enter
        // at 5.
        std::vector<std::string> seen(lines.begin(), lines.begin() + std::min(lines.size(), expected.size()));
        EXPECT_EQ(seen, expected);
        std::size_t next = seen.size();
        if (!c.warningPrefix.empty()) {
            ASSERT_GT(lines.size(), next);
            EXPECT_EQ(lines[next].rfind(c.warningPrefix, 0), 0u) << lines[next];
            const auto warnings = road.f.OfType(engine::LogType::Warning);
            // A single warning that equals the line just checked, so no other warning appears
            // elsewhere in the log.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], lines[next]);
            ++next;
        }
        if (c.jsonLine) {
            ASSERT_GT(lines.size(), next);
            EXPECT_EQ(lines[next], "CheckConfigState: LoadLocalResCatalog, path: " + file + ", json: " + c.text.value_or(""));
            ++next;
        }
        ASSERT_GT(lines.size(), next);
        // Enter follows directly in every row: a missing or broken file is only a warning and
        // doesn't stop the launch.
        EXPECT_EQ(lines[next], "CheckCatalogState: Enter");
        // The remote configuration takes one frame.
        EXPECT_NEAR(road.TimeOf("CheckConfigState: LoadLocalResCatalog") - road.TimeOf("CheckConfigState: LoadRemoteConfig"),
                    0.1, 1e-6);

        // Comes last because it clears the lines read above.
        EXPECT_EQ(HooksInstalled(road), c.installs);
    }
}

TEST(CheckConfigStateTest, RemoteOffStillRedirectsAndGoesToTheCodeModules) {
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with file" : "without file");
        ContentRoad road;
        const std::string file = road.RuntimePath().string() + "/LocalResCatalog.json";
        // An empty Entries list is enough to have the redirection installed.
        if (withFile) contentroad::WriteBytes(file, R"({"Entries": []})");
        road.f.settings->EnableRemoteBundles = false;
        // Differs from the fixture's own prefix, so finding it in Default_Url below shows that it
        // was taken from these settings.
        road.f.settings->RemoteDefaultRuntimePrefix = "http://other.placeholder.invalid/x";
        road.f.Globals().CDN = kCdn;
        road.f.Globals().VMSVersion = "3";

        road.f.Start<CheckConfigState, CheckCatalogState, LoadDllState>();
        // With remote content off the state skips both the remote configuration and the catalog
        // check, and goes on to the code modules whether or not the file exists.
        ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<LoadDllState>(); }));
        EXPECT_FALSE(road.f.Has("CheckConfigState: LoadRemoteConfig"));
        EXPECT_FALSE(road.f.Has("CheckCatalogState: Enter"));
        EXPECT_EQ(LocalAddressableHelper::Default_Url, "http://other.placeholder.invalid/x");
        const auto lines = road.LinesFrom("CheckConfigState: Enter");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "EnableRemoteBundles is false");
        EXPECT_EQ(lines[2], "CheckConfigState: LoadLocalResCatalog");
        // Turning remote content off doesn't turn off the redirection. The file alone decides it,
        // using the CDN and version set in the globals above.
        EXPECT_EQ(road.f.Has("SetRemoteConfig: CDN_URL = " + kCdn + "  version = 3"), withFile);
        EXPECT_EQ(HooksInstalled(road), withFile);
    }
}
