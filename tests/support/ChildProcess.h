#pragma once
// Runs this test binary again as a child process ("--child MODE ARGS..."), for checks that need a fresh
// process: state on disk seen by a new process, crashes, a process killed midway, two processes at once.
// The test binary's main() dispatches "--child" to its own modes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ChildResult {
    int exitCode = -1;  // the exit code, or -signal when a signal ended the child
    std::string out;    // standard output
};

// A started child: its pid and the read end of its standard output.
struct Child {
    pid_t pid = -1;
    int outFd = -1;
};

inline Child StartChild(const std::vector<std::string>& args) {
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
    int rc = posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    child.outFd = fds[0];
    return child;
}

namespace detail {
inline std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

inline int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
}  // namespace detail

// Reads standard output to its end and waits for the child.
inline ChildResult FinishChild(Child& child) {
    ChildResult r;
    r.out = detail::ReadAll(child.outFd);
    close(child.outFd);
    child.outFd = -1;
    r.exitCode = detail::Reap(child.pid);
    child.pid = -1;
    return r;
}

inline ChildResult RunChild(const std::vector<std::string>& args) {
    Child child = StartChild(args);
    return FinishChild(child);
}

// Reads until `line` + "\n" has arrived (true) or the pipe closed (false); seen gets what was read.
inline bool WaitForLine(const Child& child, const std::string& line, std::string* seen = nullptr) {
    std::string got;
    const std::string want = line + "\n";
    char c;
    for (;;) {
        ssize_t n = read(child.outFd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.push_back(c);
        if (got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0) {
            if (seen) *seen = got;
            return true;
        }
    }
    if (seen) *seen = got;
    return false;
}

// SIGKILL and reap.
inline void KillChild(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        detail::Reap(child.pid);
        child.pid = -1;
    }
    if (child.outFd >= 0) {
        close(child.outFd);
        child.outFd = -1;
    }
}

}  // namespace testsupport
