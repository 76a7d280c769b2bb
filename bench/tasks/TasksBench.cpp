// Cost of resuming 10,000 tasks that each yield once per frame, against the floor of running 10,000
// plain std::function callbacks from a vector. Both run side by side in this process; the ratio of
// their times per frame is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/tasks/Tasks.h"

namespace {
constexpr int kTasks = 10'000;

long g_resumes = 0;

engine::tasks::Task<> YieldEveryFrame() {
    for (;;) {
        co_await engine::tasks::Yield(engine::Stage::Update);
        ++g_resumes;
    }
}

void BM_TasksYieldingOncePerFrame(benchmark::State& state) {
    auto& loop = engine::FrameLoop::Instance();
    static bool started = false;
    if (!started) {
        started = true;
        for (int i = 0; i < kTasks; ++i) YieldEveryFrame().Forget();
        loop.Tick();  // warm the queues' buffers
    }
    for (auto _ : state) loop.Tick();
    state.SetItemsProcessed(state.iterations() * kTasks);
    benchmark::DoNotOptimize(g_resumes);
}

void BM_StdFunctionFloor(benchmark::State& state) {
    long counter = 0;
    std::vector<std::function<void()>> callbacks;
    callbacks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) callbacks.emplace_back([&counter] { ++counter; });
    for (auto _ : state) {
        for (auto& fn : callbacks) fn();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    benchmark::DoNotOptimize(counter);
}

BENCHMARK(BM_StdFunctionFloor);
BENCHMARK(BM_TasksYieldingOncePerFrame);

// Prints as usual and keeps each benchmark's real time per iteration (the median over repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration) last[name] = run.GetAdjustedRealTime();
        }
    }
    double Time(const std::string& name) const {
        if (auto it = medians.find(name); it != medians.end()) return it->second;
        auto it = last.find(name);
        return it == last.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> medians, last;
};
}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsoleEnabled(false);
    engine::FrameLoop::BindMainThread();
    engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(1.0 / 60));
    // Five repetitions by default: the ratio is taken from the medians.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    bool given = false;
    for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double tasks = reporter.Time("BM_TasksYieldingOncePerFrame");
    double floor = reporter.Time("BM_StdFunctionFloor");
    if (tasks > 0 && floor > 0)
        std::printf("tasks yielding once per frame vs std::function floor (%d each): %.2fx\n", kTasks,
                    tasks / floor);
    benchmark::Shutdown();
    return 0;
}
