// The catalog update against the dev server: catalogs unchanged or changed, failing answers, the bundle
// cache's ready flag, and a check that never started.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContentRoadFixture.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/DownloadState.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"

using contentroad::ContentRoad;
using contentroad::Group;
using contentroad::Where;
using platform::content::BuildResult;
using platform::content::BundleCache;
using platform::content::ContentSystem;

namespace {

// One packaged and one served group per catalog. The catalog id goes in front of the group names,
// so keys of "a" and "b" stay apart, such as "Assets/aboot.bytes" and "Assets/bboot.bytes". Only
// the seed differs between two sets of the same catalog, which is what makes one count as changed.
std::vector<Group> Groups(const std::string& catalog, std::uint32_t seed) {
    return {{catalog + "boot", Where::Local, {"Local"}, 300, seed}, {catalog + "ui", Where::Remote, {"Loading"}, 2000, seed}};
}

// The state's own lines from its Enter on: without the request hook's lines and the facade's step-event lines.
std::vector<std::string> StateLines(const ContentRoad& road) {
    // LinesFrom takes everything from the first Enter line on. The three prefixes dropped here
    // come from other parts of the launcher and would break up an exact comparison.
    std::vector<std::string> out;
    for (const auto& t : road.LinesFrom("CheckCatalogState: Enter"))
        if (t.rfind("EditWebRequestURL:", 0) != 0 && t.rfind("addressable res_url", 0) != 0 && t.rfind("[Fake]", 0) != 0)
            out.push_back(t);
    return out;
}

// Reads the names from the catalogs the content system holds now. An id that isn't loaded gives an
// empty list, which can't match a built set that has bundles.
std::vector<std::string> BundleNames(const std::string& catalog) {
    for (const auto* c : ContentSystem::Catalogs())
        if (c->id == catalog) {
            std::vector<std::string> names;
            for (const auto& b : c->bundles) names.push_back(b.name);
            return names;
        }
    return {};
}

// Keeps the build's order, so comparing with the loaded catalog checks order as well as content.
std::vector<std::string> BundleNames(const BuildResult& set) {
    std::vector<std::string> names;
    for (const auto& b : set.catalog.bundles) names.push_back(b.name);
    return names;
}

}  // namespace

TEST(CheckCatalogStateTest, UpdatesTheCatalogsThatChanged) {
    struct Case {
        const char* name;
        bool changeA, changeB;
        std::string countLine;
    };
    const std::vector<Case> cases = {
        {"none", false, false, "检查catalog更新完毕，数量：0 内容："},
        {"a and b", true, true, "检查catalog更新完毕，数量：2 内容：a-b"},
        {"b only", false, true, "检查catalog更新完毕，数量：1 内容：b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRoad road;
        const auto a1 = road.Build("a", "1", Groups("a", 1));
        const auto b1 = road.Build("b", "1", Groups("b", 1));
        road.Package({a1, b1});
        // A changed catalog is built again under the same version, so its served file is still
        // catalog_a_1 and only the content behind it differs. Build numbers its folders, so the
        // second set doesn't overwrite the first.
        const auto a = c.changeA ? road.Build("a", "1", Groups("a", 2)) : a1;
        const auto b = c.changeB ? road.Build("b", "1", Groups("b", 2)) : b1;
        road.Publish(a);
        road.Publish(b);
        // Order matters in these three calls: Serve stores the server's address in the globals,
        // and Redirect passes that address on. Redirect also reads the LocalResCatalog.json that
        // Package wrote.
        road.Serve();
        road.InitContent();
        road.Redirect("1");

        road.f.Start<CheckCatalogState, DownloadState>();
        ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<DownloadState>(); }));

        std::vector<std::string> expected = {"CheckCatalogState: Enter", "CheckCatalogState: Wait for BundleCache.IsReady",
                                             "CheckCatalogState: StartCheckCatalog", c.countLine};
        // With nothing changed the state goes straight from the count line to the end of the
        // check, so the two update lines are expected only when a catalog differs.
        if (c.changeA || c.changeB) {
            expected.push_back("更新catalog开始");
            expected.push_back("更新catalog完毕");
        }
        expected.push_back("检查完毕");
        expected.push_back("CheckCatalogState: CheckCatalog Success");
        expected.push_back("DownloadState: Enter");
        auto lines = StateLines(road);
        // Cuts off what the next state logs after its Enter line. Taking the smaller size means a
        // log that is too short isn't padded and shows up as a mismatch.
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected);
        // A cache that is ready at entry costs no frame.
        EXPECT_EQ(road.TimeOf("CheckCatalogState: StartCheckCatalog"), road.TimeOf("CheckCatalogState: Enter"));

        const auto events = road.StepEvents();
        ASSERT_FALSE(events.empty());
        // The step goes out once per check, before any other step event, however many catalogs are
        // updated.
        EXPECT_EQ(events[0], 10020);
        EXPECT_EQ(std::count(events.begin(), events.end(), 10020), 1);

        // The bar: 0.1 + 0.1 x the update's fraction done while it runs, then 0.2.
        const auto progress = road.ProgressBefore("DownloadState: Enter");
        ASSERT_FALSE(progress.empty());
        EXPECT_FLOAT_EQ(progress.back(), 0.2f);
        for (float v : progress) {
            EXPECT_GE(v, 0.1f);
            EXPECT_LE(v, 0.2f);
        }
        if (!c.changeA && !c.changeB) {
            // Without an update there are no values in between: the single entry is the final 0.2
            // checked above.
            EXPECT_EQ(progress.size(), 1u);
        }

        // The loaded catalogs must now match the published sets: the new one where it changed, the
        // packaged one where it didn't.
        EXPECT_EQ(BundleNames("a"), BundleNames(a));
        EXPECT_EQ(BundleNames("b"), BundleNames(b));
        EXPECT_GE(road.cdn->Requests(road.ServedPath("catalog_a_1.hash")), 1);
        // The hash file decides whether the catalog itself is fetched, so an unchanged catalog
        // costs no json request and a changed one costs exactly one.
        EXPECT_EQ(road.cdn->Requests(road.ServedPath("catalog_a_1.json")), c.changeA ? 1 : 0);
        EXPECT_EQ(road.cdn->Requests(road.ServedPath("catalog_b_1.json")), c.changeB ? 1 : 0);
    }
}

TEST(CheckCatalogStateTest, AFailingAnswerStopsTheRoadInThisState) {
    struct Case {
        const char* name;
        std::string file;
        bool updateStarted;
    };
    // The hash is read during the check, so its failure comes before the update's start line. The
    // json is read by the update, so there the start line is already written.
    const std::vector<Case> cases = {
        {"hash answers 500", "catalog_main_1.hash", false},
        {"catalog answers 500", "catalog_main_1.json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRoad road;
        road.Package(road.Build("main", "1", Groups("m", 1)));
        // The published set must differ from the packaged one. With equal hashes the json would
        // never be requested and the second case would not meet its fault.
        road.Publish(road.Build("main", "1", Groups("m", 2)));
        road.Serve();
        devserver::Fault fault;
        fault.status = 500;
        // Must follow Serve, which creates the cdn object. The fault covers this one path, so the
        // other files still answer normally.
        road.cdn->SetFault(road.ServedPath(c.file), fault);
        road.InitContent();
        road.Redirect("1");

        road.f.Start<CheckCatalogState, DownloadState>();
        ASSERT_TRUE(road.f.RunUntil([&] {
            for (const auto& t : road.f.Texts())
                if (t.rfind("CheckCatalogState: CheckCatalog Failed: ", 0) == 0) return true;
            return false;
        }));
        // Extra frames after the failure line give a late retry or state change time to show
        // before the checks below.
        road.f.Frames(30);
        EXPECT_TRUE(road.f.Is<CheckCatalogState>());
        EXPECT_FALSE(road.f.Has("CheckCatalogState: CheckCatalog Success"));
        EXPECT_EQ(road.f.Has("更新catalog开始"), c.updateStarted);
        EXPECT_FALSE(road.f.Has("更新catalog完毕"));
        EXPECT_EQ(road.cdn->Requests(road.ServedPath(c.file)), 1) << "nothing retries";

        // One line of the state and one of the redirection's failure hook, both naming the failure.
        std::vector<std::string> failed, hooked;
        for (const auto& e : road.f.OfType(engine::LogType::Error)) {
            if (e.rfind("CheckCatalogState: CheckCatalog Failed: ", 0) == 0) failed.push_back(e);
            if (e.rfind("Addressabls exception, handle:", 0) == 0) hooked.push_back(e);
        }
        // Stops the case here when the line is missing, because the next check indexes the list.
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].find("500"), std::string::npos) << failed[0];
        EXPECT_EQ(hooked.size(), 1u);
        // 0.2 is the value of a completed check, so a failed one must stay below it.
        for (float v : road.progress) EXPECT_LT(v, 0.2f);
    }
}

TEST(CheckCatalogStateTest, WaitsForTheBundleCache) {
    ContentRoad road;
    const auto set = road.Build("main", "1", Groups("m", 1));
    road.Package(set);
    road.Publish(set);
    road.Serve();
    road.InitContent();
    road.Redirect("1");
    // Closed after InitContent, because the cache is otherwise ready on entry, as the first test
    // shows.
    BundleCache::Instance().CloseForTesting();

    road.f.Start<CheckCatalogState, DownloadState>();
    road.f.Frames(5);
    EXPECT_TRUE(road.f.Has("CheckCatalogState: Wait for BundleCache.IsReady"));
    EXPECT_FALSE(road.f.Has("CheckCatalogState: StartCheckCatalog"));
    // The step event belongs to the check and not to entering the state, so none is sent while
    // waiting.
    EXPECT_TRUE(road.StepEvents().empty());

    BundleCache::Instance().Open();
    ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<DownloadState>(); }));
    // At 0.1 s of game time a frame, the five waiting frames make 0.5 s, and the sixth, the first
    // to see the open flag, makes 0.6 s.
    EXPECT_NEAR(road.TimeOf("CheckCatalogState: StartCheckCatalog") - road.TimeOf("CheckCatalogState: Enter"), 0.6, 1e-6);
}

TEST(CheckCatalogStateTest, ACheckThatNeverStartedEndsTheTaskAsUnobserved) {
    ContentRoad road;
    // InitContent isn't called in this test, so the cache is opened by hand to let the state get
    // past its wait.
    BundleCache::Instance().Open();
    contentcalls::ScopedContentCalls calls;
    // Stands in for the content call with a handle that is invalid from the start, unlike the 500
    // cases, where a real operation starts and then fails.
    calls->CheckForCatalogUpdates = [] { return contentcalls::Invalid<std::vector<std::string>>(); };
    road.f.Start<CheckCatalogState, DownloadState>();
    road.f.Frames(10);
    EXPECT_TRUE(road.f.Is<CheckCatalogState>());
    const auto errors = road.f.OfType(engine::LogType::Error);
    // Exactly one error also rules out the state's own "CheckCatalog Failed" line, which is logged
    // as an error too. The exception leaves the task without passing through that handling.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unobserved task exception: ", 0), 0u) << errors[0];
    EXPECT_FALSE(road.f.Has("检查完毕"));
}
