// Runs the terminal demo in a pseudo-terminal, as a user at a terminal would see and answer it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {
struct PtyRun {
    std::string output;
    // Stays -1 if the demo couldn't be started or was ended by a signal.
    int exitCode = -1;
};

// Starts the demo on a new pseudo-terminal; once `waitFor` shows up, types `answer`.
PtyRun RunDemo(std::vector<std::string> args, const std::string& waitFor, const std::optional<std::string>& answer) {
    // Holds bare pointers into program and args, so neither may change or go away before the child
    // has called execv. The closing null marks the end of the list for execv.
    std::vector<char*> argv;
    std::string program = LANTERN_UI_DEMO;
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // talks to it through master. If the program can't be executed, the child ends with 127, which
    // then shows up as the exit code.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    PtyRun run;
    if (pid < 0) return run;
    bool typed = false;
    int status = 0;
    bool exited = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // The 50 ms limit lets the loop look at the deadline and at the child even when no output
        // comes. Reading goes on after the child has exited, until nothing is left, so its last
        // lines are not lost.
        if (::poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) run.output.append(buf, static_cast<std::size_t>(n));
            else if (exited) break;  // EIO: the child side is closed and drained
        } else if (exited) {
            break;
        }
        // Searches all output so far, because a single read may end in the middle of the prompt.
        // The flag makes sure the answer is typed once, although the prompt stays in the output.
        if (!typed && answer && run.output.find(waitFor) != std::string::npos) {
            std::string keys = *answer + "\r";  // Enter, as a terminal sends it
            EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
            typed = true;
        }
        // Polls without blocking. Once the child has been reaped its pid is no longer ours, so it
        // must not be waited for again.
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    }
    // A demo that hangs is killed and reaped, so no process outlives the test. The status then
    // names a signal, and exitCode stays -1.
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the demo did not end in time; output:\n" << run.output;
    }
    ::close(master);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}
}  // namespace

TEST(TerminalPtyTest, TypingAButtonsNumberAtThePromptClicksThatButton) {
    PtyRun run = RunDemo({}, "Answer 1-2", std::string("2"));
    // 20 is the code of the demo's Decline button; 3 would mean that the typed answer never
    // arrived.
    EXPECT_EQ(run.exitCode, 20) << run.output;
    EXPECT_NE(run.output.find("== ConsentForm =="), std::string::npos);
    // The terminal turns each newline written by the demo into a carriage return and a newline,
    // which the pipe tests don't see.
    EXPECT_NE(run.output.find("  [1] Accept\r\n  [2] Decline\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-> Decline"), std::string::npos);
    EXPECT_NE(run.output.find("[Log] clicked Decline"), std::string::npos);
    // The live line was redrawn in place, and the log line was written above it, not into it.
    EXPECT_NE(run.output.find("\r[####--------------------]  20% Loading step 20\x1b[K"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\r\x1b[2K[Log] halfway there\r\n[####--------------------]  19% Loading step 19\r"),
              std::string::npos)
        << run.output;
}

TEST(TerminalPtyTest, TypingAButtonsTextClicksItAndTheAutomaticAnswerNeedsNoTyping) {
    PtyRun typed = RunDemo({}, "Answer 1-2", std::string("accept"));
    EXPECT_EQ(typed.exitCode, 10) << typed.output;
    EXPECT_NE(typed.output.find("[Log] clicked Accept"), std::string::npos);

    // With no answer given nothing is typed, and the empty text to wait for is never looked up.
    PtyRun automatic = RunDemo({"--accept"}, "", std::nullopt);
    EXPECT_EQ(automatic.exitCode, 10) << automatic.output;
    EXPECT_NE(automatic.output.find("ConsentForm: answered \"Accept\" automatically"), std::string::npos);
    EXPECT_EQ(automatic.output.find("Answer 1-2"), std::string::npos);
}
