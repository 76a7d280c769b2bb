// The content download against the dev server: what is missing, one request at a time, stalls and trickles
// measured in game time, a corrupt bundle, and the handles the real system never hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ContentRoadFixture.h"
#include "engine/Time.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/DownloadState.h"
#include "launcher/states/LoadDllState.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"

using contentroad::ContentRoad;
using contentroad::Group;
using contentroad::Where;
using platform::content::BuildResult;
using platform::content::BundleCache;
using platform::content::ContentSystem;
using namespace std::chrono_literals;

namespace {

std::string Money(std::int64_t v) { return LocalUtility::NumberUtils::ToMoneyFormat(v); }

std::int64_t SizeOf(const BuildResult& set, const std::string& group) {
    for (const auto& b : set.catalog.bundles)
        if (b.name.rfind(group + "_", 0) == 0) return b.size;
    ADD_FAILURE() << "no bundle of group " << group;
    return 0;
}

std::string BundleName(const BuildResult& set, const std::string& group) {
    for (const auto& b : set.catalog.bundles)
        if (b.name.rfind(group + "_", 0) == 0) return b.name;
    ADD_FAILURE() << "no bundle of group " << group;
    return "";
}

// The state's own lines from its Enter to the next state's first line, without the request hook's and the
// facade's.
std::vector<std::string> StateLines(const ContentRoad& road) {
    std::vector<std::string> out;
    for (const auto& t : road.LinesFrom("DownloadState: Enter")) {
        if (t.rfind("LoadDllState", 0) == 0) break;
        if (t.rfind("EditWebRequestURL:", 0) != 0 && t.rfind("addressable res_url", 0) != 0 && t.rfind("[Fake]", 0) != 0)
            out.push_back(t);
    }
    return out;
}

// A packaged set and its CDN copy (same catalog), served and redirected.
BuildResult Serve(ContentRoad& road, const std::vector<Group>& groups) {
    auto set = road.Build("main", "1", groups);
    road.Package(set);
    road.Publish(set);
    road.Serve();
    road.InitContent();
    road.Redirect("1");
    return set;
}

bool Stopped(const ContentRoad& road) {
    for (const auto& t : road.f.Texts())
        if (t.rfind("DownloadState: Download Failed: ", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(DownloadStateTest, NothingToGetGoesStraightToTheCodeModules) {
    ContentRoad road;
    Serve(road, {{"boot", Where::Local, {"Local"}, 500}, {"tips", Where::Local, {"Loading"}, 700}});
    road.description->SetText("before");
    road.f.Start<DownloadState, LoadDllState>();
    ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<LoadDllState>(); }));

    auto lines = StateLines(road);
    EXPECT_EQ(lines, (std::vector<std::string>{"DownloadState: Enter", "Invoke Download()",
                                               "Download total size: " + Money(0)}));
    EXPECT_EQ(road.description->GetText(), "before");
    EXPECT_EQ(road.progress, std::vector<float>{0.8f});
    EXPECT_EQ(road.StepEvents(), std::vector<int>{10030});
    EXPECT_EQ(road.cdn->TotalRequests(), 0);
    EXPECT_EQ(ContentSystem::MaxConcurrentRequests(), 1);
}

TEST(DownloadStateTest, DownloadsWhatIsMissingOneRequestAtATime) {
    ContentRoad road;
    const auto set = Serve(road, {{"boot", Where::Local, {"Local"}, 500},
                                  {"ui", Where::Remote, {"Loading"}, 96 * 1024, 1},
                                  {"fx", Where::Remote, {"Loading"}, 64 * 1024, 2},
                                  {"music", Where::Remote, {"Loading", "Local"}, 80 * 1024, 3},
                                  {"extra", Where::Remote, {"Docs"}, 10 * 1024, 4}});
    const std::int64_t total = SizeOf(set, "ui") + SizeOf(set, "fx") + SizeOf(set, "music");
    // Slow enough that several frames see the bytes move.
    devserver::Fault slow;
    slow.throttleBytesPerSecond = 400 * 1024;
    road.cdn->SetGlobalFault(slow);

    road.f.Start<DownloadState, LoadDllState>();
    std::vector<std::string> descriptions;
    ASSERT_TRUE(road.RunPaced(
        [&] {
            descriptions.push_back(road.description->GetText());
            return road.f.Is<LoadDllState>();
        },
        2ms));

    const auto lines = StateLines(road);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"DownloadState: Enter", "Invoke Download()", "Download total size: " + Money(total),
                                        "Downloading......"}));
    EXPECT_EQ(lines.back(), "Download finished!");
    EXPECT_EQ(road.description->GetText(), "Resources downloading(" + Money(total) + " / " + Money(total) + ")");
    EXPECT_FALSE(road.f.Has("Download timed out. Restarting download..."));
    EXPECT_EQ(road.StepEvents(), (std::vector<int>{10030, 10040}));

    // While running, the line shows the bytes so far against the total; the bar runs within 0.2 .. 0.8.
    bool sawPartial = false;
    for (const auto& d : descriptions)
        if (d.rfind("Resources downloading(", 0) == 0 && d != road.description->GetText()) {
            sawPartial = true;
            EXPECT_NE(d.find(" / " + Money(total) + ")"), std::string::npos) << d;
        }
    EXPECT_TRUE(sawPartial);
    ASSERT_GE(road.progress.size(), 3u);
    EXPECT_FLOAT_EQ(road.progress.back(), 0.8f);
    EXPECT_TRUE(std::is_sorted(road.progress.begin(), road.progress.end()));
    EXPECT_GE(road.progress.front(), 0.2f);

    EXPECT_EQ(road.cdn->MaxInFlight(), 1);
    EXPECT_EQ(ContentSystem::MaxConcurrentRequests(), 1);
    EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(set, "extra"))), 0) << "not under the two labels";
    for (const char* g : {"ui", "fx", "music"}) EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(set, g))), 1) << g;
    EXPECT_EQ(BundleCache::Instance().List().size(), 3u);
}

TEST(DownloadStateTest, AStallRestartsAfterTenSecondsOfGameTimeAndResumes) {
    ContentRoad road;
    const auto set = Serve(road, {{"small", Where::Remote, {"Loading"}, 24 * 1024, 1},
                                  {"big", Where::Remote, {"Loading"}, 256 * 1024, 2}});
    const std::string big = road.ServedPath(BundleName(set, "big"));
    devserver::Fault stall;
    stall.stallAfterBytes = 64 * 1024;
    stall.stallSeconds = 10;
    stall.times = 1;
    road.cdn->SetFault(big, stall);

    road.f.Start<DownloadState, LoadDllState>();
    // The description line after each frame: it changes with the downloaded bytes.
    std::vector<std::pair<double, std::string>> shown;
    ASSERT_TRUE(road.RunPaced(
        [&] {
            shown.emplace_back(engine::Time::TimeSinceStart(), road.description->GetText());
            return road.f.Is<LoadDllState>();
        },
        3ms));

    EXPECT_EQ(road.f.Count("Download timed out. Restarting download..."), 1);
    EXPECT_EQ(road.f.OfType(engine::LogType::Warning),
              std::vector<std::string>{"Download timed out. Restarting download..."});
    // The window: from the frame that saw the last new bytes to the warning, 10 s of game time (0.1 s frames).
    const double warnedAt = road.TimeOf("Download timed out. Restarting download...");
    double lastChange = -1;
    for (std::size_t i = 1; i < shown.size() && shown[i].first < warnedAt; ++i)
        if (shown[i].second != shown[i - 1].second) lastChange = shown[i].first;
    ASSERT_GE(lastChange, 0);
    EXPECT_GE(warnedAt - lastChange, 10.0 - 1e-6);
    EXPECT_LE(warnedAt - lastChange, 10.5);

    // The restart asks for the size again (the small bundle is in the cache by then) and resumes the big one.
    const auto lines = StateLines(road);
    std::vector<std::string> sizes;
    for (const auto& l : lines)
        if (l.rfind("Download total size: ", 0) == 0) sizes.push_back(l);
    EXPECT_EQ(sizes, (std::vector<std::string>{"Download total size: " + Money(SizeOf(set, "small") + SizeOf(set, "big")),
                                               "Download total size: " + Money(SizeOf(set, "big"))}));
    EXPECT_EQ(road.description->GetText(),
              "Resources downloading(" + Money(SizeOf(set, "big")) + " / " + Money(SizeOf(set, "big")) + ")");
    const auto ranges = road.cdn->RangeHeaders(big);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=65536-");
    EXPECT_EQ(road.StepEvents(), (std::vector<int>{10030, 10040}));
    EXPECT_EQ(road.f.Count("Download finished!"), 1);
}

TEST(DownloadStateTest, ATrickleNeverRestarts) {
    ContentRoad road;
    const auto set = Serve(road, {{"slow", Where::Remote, {"Loading"}, 40 * 1024}});
    devserver::Fault trickle;
    trickle.throttleBytesPerSecond = 16 * 1024;  // a few hundred bytes every 50 ms
    road.cdn->SetGlobalFault(trickle);

    road.f.Start<DownloadState, LoadDllState>();
    ASSERT_TRUE(road.RunPaced([&] { return road.f.Is<LoadDllState>(); }, 5ms));
    EXPECT_FALSE(road.f.Has("Download timed out. Restarting download..."));
    EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(set, "slow"))), 1);
    EXPECT_GT(road.TimeOf("Download finished!") - road.TimeOf("Downloading......"), 10.0)
        << "the whole download outlasts the stall window";
}

TEST(DownloadStateTest, ACorruptOrTruncatedBundleStopsTheRoadAndStaysOutOfTheCache) {
    struct Case {
        const char* name;
        devserver::Fault fault;
    };
    devserver::Fault corrupt;
    corrupt.corruptOffset = 1000;
    devserver::Fault truncated;
    truncated.dropAfterBytes = 5000;
    const std::vector<Case> cases = {{"corrupt", corrupt}, {"truncated", truncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRoad road;
        const auto set = Serve(road, {{"ok", Where::Remote, {"Loading"}, 4 * 1024, 1},
                                      {"bad", Where::Remote, {"Local"}, 20 * 1024, 2}});
        road.cdn->SetFault(road.ServedPath(BundleName(set, "bad")), c.fault);

        road.f.Start<DownloadState, LoadDllState>();
        ASSERT_TRUE(road.f.RunUntil([&] { return Stopped(road); }));
        road.f.Frames(20);
        EXPECT_TRUE(road.f.Is<DownloadState>());
        std::string failed;
        for (const auto& e : road.f.OfType(engine::LogType::Error))
            if (e.rfind("DownloadState: Download Failed: ", 0) == 0) failed = e;
        EXPECT_NE(failed.find(BundleName(set, "bad")), std::string::npos) << failed;
        EXPECT_FALSE(road.f.Has("Download finished!"));
        EXPECT_EQ(road.StepEvents(), std::vector<int>{10030});
        for (const auto& cached : BundleCache::Instance().List())
            EXPECT_EQ(cached.rfind(BundleName(set, "bad"), 0), std::string::npos) << cached;
    }
}

TEST(DownloadStateTest, PackagedBundlesListedAsRemoteAreNotDownloaded) {
    // The CDN catalog lists every group as remote; LocalResCatalog.json serves the packaged ones locally.
    ContentRoad road;
    const std::vector<Group> packaged = {{"code", Where::Local, {"Loading"}, 30 * 1024, 1},
                                         {"text", Where::Local, {"Local"}, 2 * 1024, 2}};
    road.Package(road.Build("main", "1", packaged));
    const auto cdnSet = road.Build("main", "2", {{"code", Where::Remote, {"Loading"}, 30 * 1024, 1},
                                                 {"text", Where::Remote, {"Local"}, 2 * 1024, 2},
                                                 {"tips", Where::Remote, {"Loading"}, 8 * 1024, 3}});
    road.Publish(cdnSet);
    road.Serve();
    road.InitContent();
    road.Redirect("2");

    road.f.Start<CheckCatalogState, DownloadState, LoadDllState>();
    ASSERT_TRUE(road.f.RunUntil([&] { return road.f.Is<LoadDllState>(); }));
    EXPECT_TRUE(road.f.Has("检查catalog更新完毕，数量：1 内容：main"));
    EXPECT_TRUE(road.f.Has("Download total size: " + Money(SizeOf(cdnSet, "tips"))));
    EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(cdnSet, "tips"))), 1);
    EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(cdnSet, "code"))), 0);
    EXPECT_EQ(road.cdn->Requests(road.ServedPath(BundleName(cdnSet, "text"))), 0);
    EXPECT_EQ(road.StepEvents(), (std::vector<int>{10020, 10030, 10040}));
}

TEST(DownloadStateTest, HandlesThatFailOrNeverStartEndTheRoad) {
    struct Case {
        const char* name;
        std::function<void(LocalContentCalls&)> replace;  // none: the real, uninitialised content system
        std::string failedLine;
    };
    const std::vector<Case> cases = {
        {"size query invalid",
         [](LocalContentCalls& c) { c.GetDownloadSize = [](const auto&) { return contentcalls::Invalid<std::int64_t>(); }; },
         "DownloadState: Download Failed: Error: getDownloadSizeHandle is not valid"},
        {"download invalid",
         [](LocalContentCalls& c) {
             c.GetDownloadSize = [](const auto&) {
                 return contentcalls::SucceededWith<std::int64_t>("GetDownloadSize", std::int64_t{1000});
             };
             c.DownloadDependencies = [](const auto&) { return contentcalls::Invalid<void>(); };
         },
         "DownloadState: Download Failed: Error: downloadDependenciesHandle is not valid"},
        {"size query fails", {}, "DownloadState: Download Failed: ContentError: the content system is not initialised"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRoad road;
        contentcalls::ScopedContentCalls calls;
        if (c.replace) c.replace(LocalContentCalls::Current());
        road.f.Start<DownloadState, LoadDllState>();
        road.f.Frames(10);
        EXPECT_TRUE(road.f.Is<DownloadState>());
        std::vector<std::string> failed;
        for (const auto& e : road.f.OfType(engine::LogType::Error))
            if (e.rfind("DownloadState: ", 0) == 0) failed.push_back(e);
        EXPECT_EQ(failed, std::vector<std::string>{c.failedLine});
        EXPECT_EQ(road.StepEvents(), std::vector<int>{10030});
    }
}
