// The analytics client side by side, in one run:
//  - Track's cost on the caller's thread (p50, p99) from 1 and 8 threads, with the receiver up and with a
//    receiver that accepts connections and never answers (stalled); the stalled/up ratio should be near 1.
//  - Events per second delivered on loopback (from the first Track until the receiver holds them all) against
//    the floor: the same batches POSTed one after another with the HTTP client from one thread.
//
//   bench_analytics [--events N] [--runs R]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/http/WebRequest.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::analytics::AnalyticsClient;
using platform::analytics::Properties;

namespace {

struct Latency {
    double p50 = 0, p99 = 0;  // microseconds
};

Latency Percentiles(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

// A port that accepts connections (the kernel's backlog) and never answers.
struct StalledReceiver {
    int fd = -1;
    int port = 0;
    StalledReceiver() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd, 64);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~StalledReceiver() { close(fd); }
};

Properties EventProperties(int thread, int i) {
    return {{"thread", thread}, {"i", i}, {"item", "sword_of_the_bench"}, {"price", 4.99}, {"vip", true}};
}

// Track latencies of `threads` threads tracking `perThread` events each into a fresh instance.
Latency TrackLatency(const std::string& url, int threads, int perThread, const std::string& appId) {
    AnalyticsClient::Init(appId, url);
    AnalyticsClient::SetSuperProperties({{"server", "s1"}, {"level", 10}}, appId);
    std::vector<std::vector<double>> samples(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            auto& out = samples[static_cast<std::size_t>(t)];
            out.reserve(static_cast<std::size_t>(perThread));
            for (int i = 0; i < perThread; ++i) {
                auto props = EventProperties(t, i);
                auto start = Clock::now();
                AnalyticsClient::Track("bench_event", props, appId);
                out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        });
    for (auto& th : pool) th.join();
    std::vector<double> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    return Percentiles(std::move(all));
}

// Seconds from the first Track until the receiver holds all `events`.
double DeliverySeconds(devserver::DevServer& server, devserver::EventReceiver& receiver, int events,
                       const std::string& appId) {
    receiver.Clear();
    AnalyticsClient::Init(appId, server.BaseUrl());
    auto start = Clock::now();
    for (int i = 0; i < events; ++i) AnalyticsClient::Track("bench_event", EventProperties(0, i), appId);
    AnalyticsClient::Flush(appId);
    // Records leave the queue only once the receiver answered 2xx.
    while (AnalyticsClient::Kept(appId) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)receiver;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bodies, POSTed one after another with the HTTP client.
double FloorSeconds(const std::string& url, const std::vector<std::string>& bodies) {
    auto start = Clock::now();
    for (const auto& body : bodies) {
        auto request = platform::http::WebRequest::Post(url, body, "application/json");
        request.SendAndWait();
        if (request.ResponseCode() != 200) {
            std::fprintf(stderr, "bench_analytics: floor POST answered %ld\n", request.ResponseCode());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int events = 5000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--events") == 0) events = std::max(100, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
    }
    fs::path data = fs::temp_directory_path() / fmt::format("lantern-bench-analytics-{}", getpid());
    fs::create_directories(data);
    engine::App::SetPersistentDataPath(data.string());
    engine::Log::SetConsoleEnabled(false);  // capacity warnings of the stalled runs

    devserver::DevServer server;
    server.SetKeepAlive(std::getenv("BENCH_KEEPALIVE") != nullptr);
    auto& receiver = server.Emplace<devserver::EventReceiver>();
    server.Start();
    StalledReceiver stalled;
    std::string stalledUrl = fmt::format("http://127.0.0.1:{}", stalled.port);

    std::printf("Track on the caller's thread, %d events per thread (microseconds)\n", events);
    std::printf("%-8s %-9s %10s %10s\n", "threads", "receiver", "p50", "p99");
    int run = 0;
    for (int threads : {1, 8}) {
        Latency up = TrackLatency(server.BaseUrl(), threads, events, fmt::format("up-{}-{}", threads, run));
        Latency down = TrackLatency(stalledUrl, threads, events, fmt::format("stalled-{}-{}", threads, run));
        ++run;
        std::printf("%-8d %-9s %10.2f %10.2f\n", threads, "up", up.p50, up.p99);
        std::printf("%-8d %-9s %10.2f %10.2f\n", threads, "stalled", down.p50, down.p99);
        std::printf("%-8d %-9s %10.2f %10.2f\n", threads, "ratio", down.p50 / up.p50, down.p99 / up.p99);
    }
    AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
    receiver.Clear();

    std::vector<double> client, floor;
    for (int r = 0; r < runs; ++r) {
        client.push_back(DeliverySeconds(server, receiver, events, fmt::format("deliver-{}", r)));
        std::vector<std::string> bodies;
        for (const auto& e : receiver.Events("analytics")) bodies.push_back(e.body);
        receiver.Clear();
        floor.push_back(FloorSeconds(server.Url("/analytics/batch"), bodies));
        receiver.Clear();
    }
    double c = Median(client), f = Median(floor);
    std::printf("\nDelivery on loopback, %d events in batches of at most 50 (median of %d runs)\n", events, runs);
    std::printf("%-28s %12s %12s\n", "", "seconds", "events/s");
    std::printf("%-28s %12.3f %12.0f\n", "analytics client", c, events / c);
    std::printf("%-28s %12.3f %12.0f\n", "same batches, WebRequest", f, events / f);
    std::printf("%-28s %12.2f\n", "ratio (client / floor)", (events / c) / (events / f));

    AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
    server.Stop();
    std::error_code ec;
    fs::remove_all(data, ec);
    return 0;
}
