// Test main: runs the tests, or one child-side mode when started as "--child MODE ARGS...".
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AnalyticsTestKit.h"
#include "engine/App.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/EventQueue.h"

namespace analyticstest {
namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "queue-writer DIR": pushes numbered records into queue "killed" (no receiver) until it is killed.
int QueueWriter(const std::string& dir) {
    engine::App::SetPersistentDataPath(dir);
    platform::analytics::EventQueue queue({.name = "killed", .url = ""});
    for (int i = 0;; ++i) {
        queue.Push(Json{{"seq", i}, {"pad", std::string(static_cast<std::size_t>(i % 97), 'x')}});
        if (i == 200) Say("pushing");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// "crash DIR URL": an analytics instance with crash tracking, then an uncaught exception.
int Crash(const std::string& dir, const std::string& url) {
    using namespace platform::analytics;
    engine::App::SetPersistentDataPath(dir);
    AnalyticsClient::Init("crash-app", url);
    AnalyticsClient::EnableAutoTrack(AutoTrack::AppCrash, {{"build", "child"}}, "crash-app");
    Say("ready");
    std::thread([] { throw std::runtime_error("the child gives up"); }).join();
    return 0;
}

}  // namespace

}  // namespace analyticstest

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        std::string mode = argv[2];
        if (mode == "queue-writer" && argc == 4) return analyticstest::QueueWriter(argv[3]);
        if (mode == "crash" && argc == 5) return analyticstest::Crash(argv[3], argv[4]);
        std::fprintf(stderr, "unknown child mode %s\n", mode.c_str());
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
