// Log capture side by side: the log saver (through FDebug's hook), an asynchronous spdlog file logger,
// and a plain buffered fwrite of the same bytes under one mutex (the floor). Prints the sustained rate of
// lines into the file while 1 and 8 threads log for a fixed time (lines over that time plus the wait until
// the file holds them all), the cost of one logging call while the writer writes, and the ratios.
// The log saver scrambles each record and batches lines for a writer that wakes every interval; spdlog
// formats plain text on its one backing thread, with the queue its documentation gives as the default.
//
//   bench_log_capture [--seconds S] [--lines N] [--dir DIR]
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "foundation/FDataSaver.h"
#include "foundation/FDebug.h"
#include "foundation/FLogSaver.h"
#include "foundation/LogRecords.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One logger under test: Log() is the call measured; Drain() returns once everything is in the file.
struct Subject {
    virtual ~Subject() = default;
    virtual void Log(const std::string& line) = 0;
    virtual void Drain() = 0;
};

struct SaverSubject : Subject {
    FLogSaver* saver;
    explicit SaverSubject(int intervalMs) {
        auto& object = engine::Scenes::CreateObject("LogSaver");
        saver = &object.Add<FLogSaver>();
        saver->LogLevel = FLogLevel::None;  // every FDebug line takes the hook road, the console stays quiet
        saver->SetSavingInterval(intervalMs);
        engine::FrameLoop::Instance().Tick();
    }
    ~SaverSubject() override { engine::Scenes::Reset(); }
    void Log(const std::string& line) override { FDebug::Log(line); }
    void Drain() override {
        if (!saver->WaitUntilWritten(std::chrono::minutes(5))) std::abort();
    }
};

struct SpdlogSubject : Subject {
    std::shared_ptr<spdlog::logger> logger;
    explicit SpdlogSubject(const fs::path& file) {
        // The documented set-up: 8192 queue slots, one backing thread (more threads would reorder lines),
        // callers wait when the queue is full so no line is lost.
        spdlog::init_thread_pool(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true);
        logger = std::make_shared<spdlog::async_logger>("bench", sink, spdlog::thread_pool(),
                                                        spdlog::async_overflow_policy::block);
        // The same shape of record: local time with offset, the type, the message, an empty trace.
        logger->set_pattern("%Y-%m-%dT%H:%M:%S%z\nFLog\n%v\n\n");
    }
    ~SpdlogSubject() override {
        logger.reset();
        spdlog::shutdown();
    }
    void Log(const std::string& line) override { logger->info(line); }
    void Drain() override { logger->flush(); spdlog::shutdown(); logger.reset(); }
};

struct FwriteSubject : Subject {
    std::FILE* file;
    std::mutex mutex;
    std::string time = foundation::FormatCaptureTime(std::chrono::system_clock::now());
    explicit FwriteSubject(const fs::path& path) : file(std::fopen(path.c_str(), "wb")) {
        std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    }
    ~FwriteSubject() override {
        if (file) std::fclose(file);
    }
    void Log(const std::string& line) override {
        // The bytes the log file gets for this line, written straight away.
        const std::string bytes = FDataSaver::EncodeForFile(foundation::BuildLogRecord(time, engine::LogType::Log, line, ""));
        std::lock_guard guard(mutex);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    void Drain() override {
        std::fclose(file);
        file = nullptr;
    }
};

std::string Line(int thread, int i) { return fmt::format("worker {} step {} state=running value={}", thread, i, i * 7); }

struct Sustained {
    double linesPerSecond;  // lines over the logging time plus the drain
    double drainMs;         // from the last call until the file holds every line
};

// THREADS log as fast as they can for SECONDS (each stops early at its share of kMaxLines, so that a
// writer that falls behind cannot queue more than a few hundred MB); then the subject drains.
constexpr long long kMaxLines = 3'000'000;
Sustained Throughput(Subject& s, int threads, double seconds) {
    std::atomic<bool> stop{false};
    std::vector<long long> counts(static_cast<std::size_t>(threads), 0);
    std::mutex doneMutex;
    std::condition_variable done;
    int finished = 0;
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            long long n = 0;
            while (!stop.load(std::memory_order_relaxed) && n < kMaxLines / threads) s.Log(Line(t, static_cast<int>(n++)));
            counts[static_cast<std::size_t>(t)] = n;
            std::lock_guard lock(doneMutex);
            ++finished;
            done.notify_all();
        });
    }
    std::unique_lock guard(doneMutex);
    done.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return finished == threads; });
    guard.unlock();
    stop.store(true);
    for (auto& th : pool) th.join();
    const auto logged = Clock::now();
    s.Drain();
    const auto end = Clock::now();
    long long total = 0;
    for (long long c : counts) total += c;
    return {static_cast<double>(total) / std::chrono::duration<double>(end - start).count(),
            std::chrono::duration<double, std::milli>(end - logged).count()};
}

struct Percentiles {
    double p50, p99, p999, max;  // nanoseconds
};

// Cost of single calls while a writer runs: 4 threads log for about 2.5 s, each call timed.
Percentiles Latency(Subject& s, int linesPerThread) {
    constexpr int kThreads = 4;
    std::vector<std::vector<std::uint32_t>> samples(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t) {
        pool.emplace_back([&, t] {
            auto& mine = samples[t];
            mine.reserve(linesPerThread);
            for (int i = 0; i < linesPerThread; ++i) {
                const std::string line = Line(t, i);
                const auto a = Clock::now();
                s.Log(line);
                const auto b = Clock::now();
                mine.push_back(static_cast<std::uint32_t>(
                    std::min<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count(), UINT32_MAX)));
            }
        });
    }
    for (auto& th : pool) th.join();
    s.Drain();
    std::vector<std::uint32_t> all;
    for (auto& v : samples) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return static_cast<double>(all[static_cast<std::size_t>(q * (all.size() - 1))]); };
    return {at(0.50), at(0.99), at(0.999), static_cast<double>(all.back())};
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 400000;
    double seconds = 2;
    fs::path dir = fs::temp_directory_path() / "lantern-bench-logcapture";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--lines") lines = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--dir") dir = argv[++i];
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Log::SetConsoleEnabled(false);
    engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(0.016));

    int run = 0;
    const auto freshData = [&] {
        const fs::path data = dir / ("data" + std::to_string(run++));
        fs::create_directories(data);
        engine::App::SetPersistentDataPath(data.string());
        return data;
    };
    using Factory = std::function<std::unique_ptr<Subject>()>;
    struct Named {
        const char* name;
        Factory make;
    };
    const std::vector<Named> subjects = {
        {"log saver (1000 ms)", [&] { freshData(); return std::make_unique<SaverSubject>(1000); }},
        {"log saver (10 ms)", [&] { freshData(); return std::make_unique<SaverSubject>(10); }},
        {"spdlog async", [&] { return std::make_unique<SpdlogSubject>(freshData() / "spd.log"); }},
        {"fwrite floor", [&] { return std::make_unique<FwriteSubject>(freshData() / "plain.log"); }},
    };

    std::printf("log capture: %.1f s of logging per throughput run, %d timed calls per call-cost run\n\n", seconds, lines);
    std::printf("%-22s %14s %10s %14s %10s %9s %9s %9s %9s\n", "", "lines/s 1 thr", "drain ms", "lines/s 8 thr",
                "drain ms", "p50 ns", "p99 ns", "p99.9 ns", "max us");
    std::vector<std::array<double, 6>> results;
    for (const auto& s : subjects) {
        std::array<double, 6> r{};
        Sustained one, eight;
        { auto x = s.make(); one = Throughput(*x, 1, seconds); }
        { auto x = s.make(); eight = Throughput(*x, 8, seconds); }
        Percentiles p;
        { auto x = s.make(); p = Latency(*x, lines / 4); }
        r[0] = one.linesPerSecond, r[1] = eight.linesPerSecond;
        r[2] = p.p50, r[3] = p.p99, r[4] = p.p999, r[5] = p.max;
        results.push_back(r);
        std::printf("%-22s %14.0f %10.0f %14.0f %10.0f %9.0f %9.0f %9.0f %9.0f\n", s.name, r[0], one.drainMs, r[1],
                    eight.drainMs, r[2], r[3], r[4], r[5] / 1000);
    }
    const auto ratio = [&](std::size_t a, std::size_t b, const char* label) {
        std::printf("%-34s thrpt x%.2f / x%.2f   p50 x%.2f  p99 x%.2f  p99.9 x%.2f  max x%.2f\n", label,
                    results[a][0] / results[b][0], results[a][1] / results[b][1], results[a][2] / results[b][2],
                    results[a][3] / results[b][3], results[a][4] / results[b][4], results[a][5] / results[b][5]);
    };
    std::printf("\nlog saver: each line becomes a record scrambled for the file, batched for a writer that wakes every\n"
                "interval; spdlog async: plain text formatted on its backing thread (8192-slot queue, callers wait\n"
                "when it is full); fwrite floor: the saver's scrambled bytes written by the caller under one mutex\n");
    std::printf("\nratios (throughput 1 thr / 8 thr: higher is faster; call cost: lower is cheaper)\n");
    ratio(0, 2, "log saver 1000 ms vs spdlog async");
    ratio(1, 2, "log saver 10 ms vs spdlog async");
    ratio(0, 3, "log saver 1000 ms vs fwrite floor");
    ratio(2, 3, "spdlog async vs fwrite floor");
    fs::remove_all(dir);
    return 0;
}
