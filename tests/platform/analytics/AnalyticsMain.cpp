// Test main: runs the tests, or one child-side mode when started as "--child MODE ARGS...".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

extern char** environ;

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

Child StartChild(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all = {"/proc/self/exe", "--child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    child.pid = pid;
    child.outFd = fds[0];
    return child;
}

bool WaitForLine(const Child& child, const std::string& line) {
    std::string got;
    const std::string want = line + "\n";
    char c;
    for (;;) {
        ssize_t n = read(child.outFd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got.push_back(c);
        if (got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0) return true;
    }
}

int FinishChild(Child& child, std::string* out) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(child.outFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(child.outFd);
    child.outFd = -1;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void KillChild(Child& child) {
    if (child.pid > 0) kill(child.pid, SIGKILL);
    FinishChild(child);
}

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
