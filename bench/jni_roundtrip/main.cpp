// Round trip through the Java bridge: a C++ call to a Java service that answers on its own thread through a
// C++ proxy, against the same round trip with a Java caller and a Java callback (the floor). Both run side by
// side in rounds in one process; the result is printed as rates, latency percentiles and their ratios.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/Results.h"
#include "platform/jni/Java.h"

using namespace platform::jni;
using Clock = std::chrono::steady_clock;

namespace {

// Collects the round trips of one path over all rounds and turns them into a rate and percentiles.
// Four such series are filled in main: a plain Java floor and the C++ bridge, then a parsing Java
// floor and the LoginResult callback, so each C++ path has its own Java counterpart. RunFloor lets
// Java time its own loop, while RunBridge times from C++ and waits on an atomic counter that the
// callback raises. Percentiles need at least one sample, which main ensures by keeping calls and
// rounds at 1 or more.
struct Series {
    std::vector<std::int64_t> latencies;  // ns
    double seconds = 0;
    void Add(const std::vector<std::int64_t>& l, double s) {
        latencies.insert(latencies.end(), l.begin(), l.end());
        seconds += s;
    }
    // Total calls over total time, not a mean of the rounds' rates: 5 rounds of 20000 calls in 2
    // seconds altogether give 50000 per second.
    double Rate() const { return static_cast<double>(latencies.size()) / seconds; }
    // Sorts the stored samples in place, which is why it isn't const. The index is rounded down:
    // for 1000 samples, q = 0.99 gives 989.01 and so picks index 989.
    double PercentileUs(double q) {
        std::sort(latencies.begin(), latencies.end());
        auto i = static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1));
        return static_cast<double>(latencies[i]) / 1000.0;
    }
};

// The floor: the Java loop times each round trip itself.
std::vector<std::int64_t> RunFloor(const JavaClass& floor, const JavaObject& service, const std::string& text,
                                   int calls, double& seconds, const char* method = "run") {
    auto t0 = Clock::now();
    // A single call runs all the round trips, so the cost of entering Java once is spread over the
    // whole batch.
    JavaObject result = floor.CallStatic<JavaObject>(method, service, text, calls);
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // long[] -> text -> numbers, outside the timed part.
    std::string joined = JavaClass("java.util.Arrays").CallStatic<std::string>("toString", result);
    // Arrays.toString writes "[12, 15]", which is also a valid JSON array.
    auto parsed = nlohmann::json::parse(joined);
    return parsed.get<std::vector<std::int64_t>>();
}

// Keeps exactly one request in flight: the next call starts only after the callback of the
// previous one has been counted. The counter passed in must be the one that this proxy's callback
// raises, or the wait never ends.
std::vector<std::int64_t> RunBridge(const JavaObject& service, const std::shared_ptr<JavaProxy>& proxy,
                                    std::atomic<std::uint32_t>& answered, const std::string& text, int calls,
                                    double& seconds) {
    std::vector<std::int64_t> latencies(static_cast<std::size_t>(calls));
    // The counter runs on across warm-up and rounds, so the target starts from its present value
    // instead of 0.
    std::uint32_t expected = answered.load();
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        auto t0 = Clock::now();
        service.Call("ask", text, proxy);
        ++expected;
        // An answer that arrives before this line is already in the first load, so there is no
        // wait. Otherwise wait(seen) sleeps until the value differs from seen, and the loop checks
        // again. Comparing with != keeps working when both unsigned counters wrap around.
        for (std::uint32_t seen = answered.load(); seen != expected; seen = answered.load()) answered.wait(seen);
        latencies[static_cast<std::size_t>(i)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 20000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--calls")) calls = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[++i]));
    }
    // Must precede the first use of the benchjni classes below.
    Jvm::AddClassPath(LANTERN_BENCH_JNI_JAR);

    const std::string text =
        R"({"code":1,"msg":"Success","logintype":0,"result":{"id":10001,"account":200000001,)"
        R"("token":"standin-token-0f6c1d2e","detail":{"openid":"standin-openid","session_key":"s","unionid":""}}})";
    JavaObject service("benchjni.Service");
    JavaClass floor("benchjni.Floor");
    // Both callbacks capture these counters by reference and run on a Java thread, hence the
    // atomics, which have to outlive every pending answer.
    std::atomic<std::uint32_t> answered{0};
    std::atomic<std::size_t> sink{0};
    auto proxy = MakeJavaProxy("com.vaskel.kovasdk.callback.QDCommonCallback",
                               [&](const std::string&, const std::vector<JavaValue>& args) {
                                   // Reads the arguments so that their conversion to C++ values is
                                   // part of the measured round trip, as it would be for a real
                                   // callback.
                                   sink += args.at(2).AsString().size() + static_cast<std::size_t>(args.at(0).AsInt());
                                   // The count must rise before the notification, since a woken
                                   // waiter that still saw the old value would go back to sleep.
                                   // One notification is enough because only the main thread
                                   // waits.
                                   answered.fetch_add(1);
                                   answered.notify_one();
                                   return JavaValue();
                               });

    // The SDK path: the same answer through Register<LoginResult>, Parse and the callback.
    std::atomic<std::uint32_t> parsed{0};
    auto login = KovaSDK::Bean::Result::CallbackConverter::Register<KovaSDK::Bean::Result::LoginResult>(
        [&](const KovaSDK::Bean::Result::LoginResult& r) {
            sink += static_cast<std::size_t>(r.ID()) + (r.IsSucceeded() ? 1 : 0);
            parsed.fetch_add(1);
            parsed.notify_one();
        });

    // Warm-up of every path (JIT, lookups), then the measured rounds, alternating.
    double ignored = 0;
    // Warm-up runs at most 5000 calls per path, or fewer if --calls is smaller, and its latencies
    // and times are thrown away.
    RunFloor(floor, service, text, std::min(calls, 5000), ignored);
    RunBridge(service, proxy, answered, text, std::min(calls, 5000), ignored);
    RunFloor(floor, service, text, std::min(calls, 5000), ignored, "runParsing");
    RunBridge(service, login, parsed, text, std::min(calls, 5000), ignored);
    Series javaFloor, bridge, parsingFloor, sdk;
    // Running all four paths in every round spreads slow drifts, such as changes in clock speed,
    // over them instead of charging them to one.
    for (int r = 0; r < rounds; ++r) {
        double s = 0;
        auto f = RunFloor(floor, service, text, calls, s);
        // Each run overwrites s, so it has to be added to its series before the next run starts.
        javaFloor.Add(f, s);
        auto b = RunBridge(service, proxy, answered, text, calls, s);
        bridge.Add(b, s);
        auto pf = RunFloor(floor, service, text, calls, s, "runParsing");
        parsingFloor.Add(pf, s);
        auto l = RunBridge(service, login, parsed, text, calls, s);
        sdk.Add(l, s);
    }

    double fp50 = javaFloor.PercentileUs(0.50), fp99 = javaFloor.PercentileUs(0.99);
    double bp50 = bridge.PercentileUs(0.50), bp99 = bridge.PercentileUs(0.99);
    fmt::print("jni_roundtrip: {} rounds x {} round trips per path; answer text {} bytes\n", rounds, calls,
               text.size());
    fmt::print("{:<46} {:>12} {:>10} {:>10}\n", "path", "calls/s", "p50 us", "p99 us");
    fmt::print("{:<46} {:>12.0f} {:>10.2f} {:>10.2f}\n", "Java caller -> Java thread -> Java callback", javaFloor.Rate(),
               fp50, fp99);
    fmt::print("{:<46} {:>12.0f} {:>10.2f} {:>10.2f}\n", "C++ caller -> Java thread -> C++ proxy", bridge.Rate(), bp50,
               bp99);
    // The two kinds of ratio read in opposite directions: a throughput ratio below 1 means the
    // bridge is slower, while for latency it is one above 1.
    fmt::print("ratio bridge/floor: throughput {:.2f}x, p50 latency {:.2f}x, p99 latency {:.2f}x\n",
               bridge.Rate() / javaFloor.Rate(), bp50 / fp50, bp99 / fp99);
    double pfp50 = parsingFloor.PercentileUs(0.50), pfp99 = parsingFloor.PercentileUs(0.99);
    double sp50 = sdk.PercentileUs(0.50), sp99 = sdk.PercentileUs(0.99);
    fmt::print("{:<46} {:>12.0f} {:>10.2f} {:>10.2f}\n", "Java caller -> Java thread -> Java JSON read", parsingFloor.Rate(),
               pfp50, pfp99);
    fmt::print("{:<46} {:>12.0f} {:>10.2f} {:>10.2f}\n", "C++ caller -> Java thread -> LoginResult", sdk.Rate(), sp50,
               sp99);
    fmt::print("ratio LoginResult/floor: {:.2f}x (throughput; p50 latency {:.2f}x, p99 latency {:.2f}x)\n",
               sdk.Rate() / parsingFloor.Rate(), sp50 / pfp50, sp99 / pfp99);
    // Using the sum here keeps the callbacks' work observable, and a run in which they received
    // nothing ends with exit code 1.
    return sink.load() == 0 ? 1 : 0;
}
