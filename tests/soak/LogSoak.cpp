// Log soak: THREADS threads log RATE numbered lines a second each for SECONDS, alternately through FDebug
// and engine::Log, while the main thread runs the frame loop with an FLogSaver. Then the log file is
// decoded and checked: every thread's lines 0..n-1 present once each and in order. Last line:
//   soak: threads T, seconds S, lines N, lost L, duplicated D, reordered R, rss-peak-mb X
// Exit 0 only with nothing lost, duplicated or reordered and X at most --max-rss-mb.
//   lantern-log-soak [--threads 16] [--seconds 30] [--rate 2000] [--dir DIR] [--decoded FILE]
//   lantern-log-soak --check FILE      checks decoded log text (lantern-logcat --raw) instead of running
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/CommandLine.h"
#include "common/Files.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/SceneObject.h"
#include "foundation/FDebug.h"
#include "foundation/FLogSaver.h"
#include "foundation/LogRecords.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int threads = 16;
    int seconds = 30;
    int rate = 2000;
    int maxRssMb = 256;
    std::string dir;
    std::string decoded;
    std::string check;
};

// "soak t<thread> n<number> payload <hex>" and each thread's last line "soak-end t<thread> lines <count>".
bool ParseLine(const std::string& text, int& thread, long long& number) {
    char payload[17] = {};
    int used = 0;
    return std::sscanf(text.c_str(), "soak t%d n%lld payload %16[0-9a-f]%n", &thread, &number, payload, &used) == 3 &&
           static_cast<std::size_t>(used) == text.size();
}
bool ParseEnd(const std::string& text, int& thread, long long& count) {
    int used = 0;
    return std::sscanf(text.c_str(), "soak-end t%d lines %lld%n", &thread, &count, &used) == 2 &&
           static_cast<std::size_t>(used) == text.size();
}

struct Verdict {
    long long lines = 0, lost = 0, duplicated = 0, reordered = 0;
    int threads = 0;
};

// Counts, per thread, numbers missing below its announced count (or its highest number without an end
// line: then the end line counts as lost too), numbers seen twice, and numbers lower than one before.
Verdict Check(const std::string& decoded) {
    struct PerThread {
        std::set<long long> seen;
        long long last = -1;
        long long announced = -1;
    };
    std::map<int, PerThread> threads;
    Verdict v;
    int id = 0;
    long long n = 0;
    for (const auto& record : foundation::ParseLogRecords(decoded)) {
        if (ParseLine(record.Message, id, n)) {
            auto& t = threads[id];
            ++v.lines;
            if (!t.seen.insert(n).second) ++v.duplicated;
            else if (n < t.last) ++v.reordered;
            if (n > t.last) t.last = n;
        } else if (ParseEnd(record.Message, id, n)) {
            threads[id].announced = n;
        }
    }
    for (auto& [id, t] : threads) {
        long long expected = t.announced;
        if (expected < 0) {
            expected = t.last + 1;
            ++v.lost;
        }
        for (long long n = 0; n < expected; ++n)
            if (!t.seen.count(n)) ++v.lost;
    }
    v.threads = static_cast<int>(threads.size());
    return v;
}

long long RssPeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kB on Linux
}

int Report(const Verdict& v, int threads, int seconds, long long rssMb, int maxRssMb) {
    std::printf("soak: threads %d, seconds %d, lines %lld, lost %lld, duplicated %lld, reordered %lld, rss-peak-mb %lld\n",
                threads, seconds, v.lines, v.lost, v.duplicated, v.reordered, rssMb);
    const bool ok = v.lost == 0 && v.duplicated == 0 && v.reordered == 0 && v.lines > 0 && rssMb <= maxRssMb;
    return ok ? common::kExitOk : common::kExitFailure;
}

int Soak(const Options& o) {
    const fs::path dir = o.dir.empty() ? fs::temp_directory_path() / fmt::format("lantern-log-soak-{}", ::getpid())
                                       : fs::path(o.dir);
    fs::create_directories(dir);
    engine::App::SetPersistentDataPath(dir.string());
    engine::Log::SetConsoleEnabled(false);
    engine::FrameLoop::BindMainThread();
    auto& loop = engine::FrameLoop::Instance();
    loop.SetClock(std::make_unique<engine::RealClock>(60));

    auto& object = engine::Scenes::CreateObject("LogSaver");
    FLogSaver* saver = &object.Add<FLogSaver>();
    saver->LogLevel = FLogLevel::None;  // FDebug lines take the hook road, nothing on the console
    saver->StartCapture();
    loop.Tick();

    std::atomic<int> running{o.threads};
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o.seconds);
    for (int t = 0; t < o.threads; ++t) {
        pool.emplace_back([&, t] {
            long long n = 0;
            // Paced: line n is due at start + n / rate.
            while (true) {
                const auto due = start + std::chrono::microseconds(n * 1'000'000 / o.rate);
                if (due >= end) break;
                std::this_thread::sleep_until(due);
                const std::string line = fmt::format("soak t{} n{} payload {:016x}", t, n, n * 2654435761u);
                if (n % 2 == 0) FDebug::Log(line);
                else engine::Log::Info(line);
                ++n;
            }
            FDebug::Log(fmt::format("soak-end t{} lines {}", t, n));
            running.fetch_sub(1);
        });
    }
    while (running.load() > 0) loop.Tick();
    for (auto& th : pool) th.join();
    if (!saver->WaitUntilWritten(std::chrono::minutes(2))) throw std::runtime_error("the log saver did not drain");
    const long long rss = RssPeakMb();  // the run's peak, before the check reads the file
    const std::string path = saver->LogFilePath();
    std::string decoded;
    for (const auto& source : foundation::ReadLogSources(path)) decoded += source.Text;
    engine::Scenes::Reset();
    if (!o.decoded.empty()) common::WriteFileAtomic(o.decoded, decoded);
    if (o.dir.empty()) fs::remove_all(dir);
    return Report(Check(decoded), o.threads, o.seconds, rss, o.maxRssMb);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"lantern-log-soak: many threads log while the frame loop saves; the log file is checked", "lantern-log-soak"};
    app.add_option("--threads", o.threads, "logging threads")->check(CLI::Range(1, 256));
    app.add_option("--seconds", o.seconds, "seconds of logging")->check(CLI::Range(1, 3600));
    app.add_option("--rate", o.rate, "lines a second per thread")->check(CLI::Range(1, 1'000'000));
    app.add_option("--max-rss-mb", o.maxRssMb, "largest peak resident size that passes")->check(CLI::Range(1, 1 << 20));
    app.add_option("--dir", o.dir, "data folder (kept); default: a temp folder, removed");
    app.add_option("--decoded", o.decoded, "also write the decoded log text to this file");
    app.add_option("--check", o.check, "check this decoded log text instead of running")->check(CLI::ExistingFile);
    return common::RunCommandLine(app, argc, argv, [&] {
        if (!o.check.empty()) {
            // The size is the checker's own here, so it is shown but does not fail the check.
            const auto v = Check(common::ReadWholeFile(o.check));
            return Report(v, v.threads, 0, RssPeakMb(), std::numeric_limits<int>::max());
        }
        return Soak(o);
    });
}
