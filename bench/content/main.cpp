// content_download_bench download --runtime DIR --data DIR --prefix P --cdn URL --limit N [--fps F]
//   Downloads every bundle labelled "Loading" through the content system; prints "<seconds> <bytes>".
// content_download_bench size-query --bundles N --dir DIR
//   Times GetDownloadSize over a catalog of N bundles (half of them cached); prints "<milliseconds>".
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Files.h"
#include "platform/http/WebRequest.h"

using namespace platform::content;
using Clock = std::chrono::steady_clock;

namespace {
// Runs one of two content system benchmarks, chosen by the first argument, and prints only the
// figures on stdout. The remaining arguments are read as name and value pairs into a map, where a
// repeated name keeps its last value and a trailing name without a value is ignored. Both
// benchmarks set their paths before ContentSystem::Initialize and drive the frame loop from the
// main thread through RunUntil until the operation is done. Errors travel as exceptions to main,
// which turns them into exit code 1.
std::map<std::string, std::string> Args(int argc, char** argv) {
    std::map<std::string, std::string> out;
    for (int i = 2; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
    return out;
}

// Runs frames until done; fps 0 runs them back to back.
template <class Pred>
void RunUntil(Pred done, int fps) {
    auto& loop = engine::FrameLoop::Instance();
    // At 60 fps a frame is 16666 microseconds. The deadline counts from the start of the tick, so
    // a tick that takes longer than its frame is followed by no sleep.
    auto frame = fps > 0 ? std::chrono::microseconds(1000000 / fps) : std::chrono::microseconds(20);
    while (!done()) {
        auto start = Clock::now();
        loop.Tick();
        std::this_thread::sleep_until(start + frame);
    }
}

int Download(std::map<std::string, std::string> a) {
    // Only --fps is optional. The others are read with at(), which throws when one is missing.
    int fps = a.count("--fps") ? std::stoi(a["--fps"]) : 0;
    engine::FrameLoop::BindMainThread();
    engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>());
    engine::App::SetPersistentDataPath(a.at("--data"));
    ContentSystem::SetRuntimePath(a.at("--runtime"));
    std::string prefix = a.at("--prefix"), cdn = a.at("--cdn");
    // Sends requests under the prefix to the test server: prefix + "x.bundle" becomes cdn +
    // "x.bundle", and other URLs stay as they are. The strings are captured by value because the
    // hook is still registered after this function returns.
    ContentSystem::SetRequestHook([prefix, cdn](platform::http::WebRequest& r) {
        if (r.Url().rfind(prefix, 0) == 0) r.SetUrl(cdn + r.Url().substr(prefix.size()));
    });
    ContentSystem::SetMaxConcurrentRequests(std::stoi(a.at("--limit")));
    auto init = ContentSystem::Initialize();
    RunUntil([&] { return init.IsDone(); }, fps);
    init.ThrowIfFailed();
    auto start = Clock::now();
    auto h = ContentSystem::DownloadDependencies({"Loading"});
    // Completion is noticed only between frames, so at 30 fps the measured time can include up to
    // about 33 ms of waiting.
    RunUntil([&] { return h.IsDone(); }, fps);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    h.ThrowIfFailed();
    fmt::print("{:.4f} {}\n", seconds, h.GetDownloadProgress().totalBytes);
    return 0;
}

int SizeQuery(std::map<std::string, std::string> a) {
    int n = std::stoi(a.at("--bundles"));
    std::string dir = a.at("--dir");
    // Deletes the whole --dir folder with everything in it, so that no bundle cached by an earlier
    // run counts.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/runtime");
    engine::FrameLoop::BindMainThread();
    engine::App::SetPersistentDataPath(dir + "/data");
    Catalog c;
    c.id = "main";
    c.version = "1";
    for (int i = 0; i < n; ++i) {
        std::string name = fmt::format("b{:05}.bundle", i);
        std::string sha = fmt::format("{:064x}", i);
        // Each bundle has a size of 1, which makes the expected download size equal to the number
        // of uncached bundles.
        c.bundles.push_back({name, "http://content.invalid/" + name, 1, sha, true});
        c.assets.push_back({fmt::format("Assets/a{:05}.bytes", i), name, "bytes", {"Loading"}});
    }
    c.Index();
    WriteFileAtomic(dir + "/runtime/catalog_main.json", c.ToJson());
    ContentSettings s;
    s.catalogs.push_back({"main", "catalog_main.json", ""});
    WriteFileAtomic(dir + "/runtime/settings.json", s.ToJson());
    ContentSystem::SetRuntimePath(dir + "/runtime");
    auto init = ContentSystem::Initialize();
    RunUntil([&] { return init.IsDone(); }, 0);
    init.ThrowIfFailed();
    auto& cache = BundleCache::Instance();
    // Caches the bundles with even indexes. With n = 5 these are 0, 2 and 4, leaving 1 and 3 to
    // download, which matches n / 2 = 2.
    for (int i = 0; i < n; i += 2) {
        std::filesystem::create_directories(std::filesystem::path(cache.PathOf(c.bundles[i])).parent_path());
        std::ofstream(cache.PathOf(c.bundles[i])) << "x";
    }
    std::vector<double> ms;
    std::int64_t result = 0;
    for (int run = 0; run < 15; ++run) {
        auto start = Clock::now();
        auto h = ContentSystem::GetDownloadSize({"Loading"});
        // The result is taken right away, without running frames, so the timing covers the query
        // alone and no frame pacing.
        result = h.Result();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        h.Release();
    }
    std::sort(ms.begin(), ms.end());
    // Checked before printing, so a wrong answer never passes for a fast one. The value compared
    // is that of the last run.
    if (result != n / 2) {
        std::fprintf(stderr, "size query answered %lld, expected %d\n", static_cast<long long>(result), n / 2);
        return 1;
    }
    // With 15 sorted runs this is index 7, the median.
    fmt::print("{:.2f}\n", ms[ms.size() / 2]);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::strcmp(argv[1], "download") == 0) return Download(Args(argc, argv));
        if (argc >= 2 && std::strcmp(argv[1], "size-query") == 0) return SizeQuery(Args(argc, argv));
        std::fprintf(stderr, "usage: content_download_bench download|size-query ...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "content_download_bench: %s\n", e.what());
        return 1;
    }
}
