#pragma once
// Runs the launcher program as a child, on a pipe or on a pseudo-terminal, reading what it writes.
// A child still running when the object goes is killed and reaped.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace statestest {

class AppProcess {
public:
    // terminal: the child's stdin, stdout and stderr are one pseudo-terminal; otherwise stdin is /dev/null
    // and stdout and stderr share a pipe. env: "NAME=value" entries that replace or add to this environment.
    AppProcess(const std::string& program, const std::vector<std::string>& args, bool terminal,
               const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const auto& v : env) replaced |= entry.substr(0, entry.find('=') + 1) == v.substr(0, v.find('=') + 1);
            if (!replaced) vars.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        if (terminal) {
            winsize size{};
            size.ws_row = 40;
            size.ws_col = 120;
            pid_ = forkpty(&fd_, nullptr, nullptr, &size);
            if (pid_ == 0) {
                execve(argv[0], argv.data(), envp.data());
                _exit(127);
            }
        } else {
            int out[2];
            if (pipe(out) != 0) return;
            pid_ = fork();
            if (pid_ == 0) {
                int devNull = open("/dev/null", O_RDONLY);
                dup2(devNull, 0);
                dup2(out[1], 1);
                dup2(out[1], 2);
                close(out[0]);
                close(out[1]);
                execve(argv[0], argv.data(), envp.data());
                _exit(127);
            }
            close(out[1]);
            fd_ = out[0];
        }
    }
    ~AppProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool Started() const { return pid_ > 0 && fd_ >= 0; }
    const std::string& Output() const { return out_; }

    // Reads until the output holds text (true), the output ends or the time is up (false).
    bool WaitFor(const std::string& text, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        while (out_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return out_.find(text) != std::string::npos;
        }
        return true;
    }
    void Type(const std::string& text) const { (void)!write(fd_, text.data(), text.size()); }

    // Sends the signal, reads the rest of the output and reaps the child: its exit code, or -1 when a
    // signal ended it or it did not end in time.
    int Stop(int signal = SIGTERM, double seconds = 20) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        while (ReadSome(deadline)) {
        }
        int status = 0;
        for (;;) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            usleep(10000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // False once the output has ended or the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r <= 0) return r < 0 && errno == EINTR;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);  // a pseudo-terminal reports EIO once the child has gone
        if (n <= 0) return false;
        out_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string out_;
};

}  // namespace statestest
