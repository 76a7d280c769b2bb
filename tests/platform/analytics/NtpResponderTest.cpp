#include "devserver/NtpResponder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>

#include "platform/analytics/NetworkError.h"
#include "platform/analytics/Sntp.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using platform::analytics::QuerySntp;

TEST(NtpResponderTest, AnswersWithItsOffsetOnBothLoopbacks) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        devserver::NtpResponder ntp;
        try {
            ntp.Start(0, host);
        } catch (const std::runtime_error&) {
            if (std::string(host) == "::1") GTEST_SKIP() << "no IPv6 loopback here";
            throw;
        }
        ntp.SetOffset(-45s);
        auto result = QuerySntp(ntp.Address(), 1s);
        EXPECT_NEAR(static_cast<double>(result.offset.count()), -45000.0, 100);
        EXPECT_GE(result.roundTrip.count(), 0);
        EXPECT_LT(result.roundTrip.count(), 500);
        EXPECT_EQ(ntp.Requests(), 1);
    }
}

TEST(NtpResponderTest, ListensOnTheLoopbackOnly) {
    devserver::NtpResponder ntp;
    for (const char* host : {"0.0.0.0", "192.168.1.1", "localhost", ""}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(ntp.Start(0, host), std::invalid_argument);
    }
    int port = ntp.Start();
    devserver::NtpResponder second;
    try {
        second.Start(port);
        ADD_FAILURE() << "bound a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot bind 127.0.0.1:" + std::to_string(port) + " (udp)");
    }
}

TEST(NtpResponderTest, TheDevServerProgramAnswersNtpOnRequest) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {LANTERN_DEVSERVER_BIN, "--port", "0", "--ntp-port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, LANTERN_DEVSERVER_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    std::smatch m;
    const std::regex line(R"(answering NTP on udp (127\.0\.0\.1:\d+)\n)");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::regex_search(text, m, line) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    bool found = std::regex_search(text, m, line);
    if (found) {
        auto result = QuerySntp(m[1].str(), 1s);
        EXPECT_LT(std::abs(result.offset.count()), 100);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(found) << text;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
