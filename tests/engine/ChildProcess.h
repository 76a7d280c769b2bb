#pragma once
// Runs this test binary again as a child process ("--child MODE ARGS..."), for checks that need a
// fresh process: state on disk seen by a new process, crashes, two processes at once.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testutil {

struct ChildResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string out;    // standard output
};

// Starts the child with its standard output on a pipe; returns its pid and the read end.
struct Child {
    pid_t pid = -1;
    int outFd = -1;
};
Child StartChild(const std::vector<std::string>& args);
// Reads standard output to its end and waits for the child.
ChildResult FinishChild(Child child);
ChildResult RunChild(const std::vector<std::string>& args);
// Reads until `line` + "\n" has arrived (true) or the pipe closed (false).
bool WaitForLine(const Child& child, const std::string& line, std::string* seen = nullptr);
// SIGKILL and reap.
void KillChild(Child& child);

// Entry of the child side, called from main() for "--child".
int ChildMain(int argc, char** argv);

}  // namespace testutil
