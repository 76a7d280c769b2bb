// The lantern-launcher program as a user runs it: exit codes, what it writes to the data folder and its log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Preferences.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

// Runs the built launcher as a child process and judges it by its exit code, its output and the
// files it leaves in a temporary data folder. Launcher builds the command line, Program starts the
// child and collects its output through a pipe, and DecodedLog runs the log reader the same way to
// turn the log file into text. Tests that read preferences point this process's own store at the
// child's folder and reload it, after the child has ended.
struct Run {
    int exitCode = -1;  // -1: killed by a signal
    std::string err;    // standard error (standard output goes there too)
};

// A started program with its standard error on a pipe.
class Program {
public:
    // The child sends both output streams into the pipe and reads an empty standard input. If the
    // program cannot be started the child leaves with 127, which Finish reports as the exit code.
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        // With O_CLOEXEC the started program does not inherit the original pipe descriptors; the
        // copies made by dup2 stay open across exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            std::vector<char*> argv;
            // execv wants writable char pointers. They point into args, which stays alive until
            // exec replaces the process.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's write end is closed by now. Were it still open, read would never report the
        // end of the output and Finish would run into its time-out.
        fd_ = fds[0];
    }
    // Kills and reaps a child that Finish has not reaped, so an assertion that leaves a test early
    // does not leave a process behind.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Call it only before Finish has reaped the child: pid_ is -1 afterwards, and kill takes -1 as
    // every process it may signal.
    void Signal(int signal) { ::kill(pid_, signal); }
    // Reads its output to the end and reaps it; fails the test (and kills it) after the time-out.
    Run Finish(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        Run run;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buf[4096];
        while (true) {
            // Worked out anew on each pass, so a program that keeps writing cannot stretch the
            // time-out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ADD_FAILURE() << "the program did not end in time; output so far:\n" << run.err;
                return run;  // the destructor kills it
            }
            pollfd p{fd_, POLLIN, 0};
            // Covers both a poll that timed out and one interrupted by a signal; the deadline
            // check at the top of the loop decides whether to go on.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            // Zero means that the last write end is closed, normally because the program has
            // ended.
            if (n <= 0) break;
            run.err.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Marks the child as reaped, so the destructor does not signal a process id that the
        // system may have given to another process.
        pid_ = -1;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// The temporary Program lives until Finish has returned its result, so the pipe is closed only
// after that.
Run RunProgram(std::vector<std::string> args) { return Program(std::move(args)).Finish(); }

// The caller's arguments go last, so a flag given without its value really is the end of the
// command line.
std::vector<std::string> Launcher(const fs::path& data, std::vector<std::string> more) {
    std::vector<std::string> args{LANTERN_TEST_LAUNCHER, "--data-dir", data.string(), "--headless"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The decoded text of the one log file of the data folder ("" when there is none).
std::string DecodedLog(const fs::path& data) {
    fs::path flogs = data / "flogs";
    if (!fs::exists(flogs)) return "";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(flogs))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    if (files.empty()) return "";
    // With two files it would be unclear which run is meant. A test that runs the launcher twice
    // on one folder therefore removes flogs in between.
    if (files.size() > 1) {
        ADD_FAILURE() << files.size() << " log files in " << flogs;
        return "";
    }
    // The reader's standard output is collected in err too, so this is the decoded text along with
    // any message it printed.
    return RunProgram({LANTERN_TEST_LOGCAT, "--raw", files[0].string()}).err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


TEST(LauncherAppTest, EndsCleanlyAfterAnyOfItsFirstFramesWithWorkInFlight) {
    for (int frames = 1; frames <= 8; ++frames) {
        SCOPED_TRACE("--frames " + std::to_string(frames));
        // A new folder for each frame count makes every pass a first start with a single log file.
        TempDir data;
        auto run = RunProgram(Launcher(data.Path(), {"--frames", std::to_string(frames), "--target-fps", "0"}));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string log = DecodedLog(data.Path());
        // The states' Init lines and the start-up state's first lines reach the log even at frame 1.
        EXPECT_TRUE(Contains(log, "CheckConfigState: Init")) << log;
        EXPECT_TRUE(Contains(log, "[Tape-InitState] is Started")) << log;
        EXPECT_TRUE(Contains(log, "lantern-launcher: exiting after " + std::to_string(frames) + " frames")) << log;
        EXPECT_FALSE(Contains(log, "Unobserved task exception")) << log;
        EXPECT_FALSE(Contains(run.err, "Unobserved task exception")) << run.err;
    }
}

TEST(LauncherAppTest, FreshDataFolderRunsTheStartUpRoadAndKeepsItsPreferences) {
    TempDir data;
    // 240 frames at 120 per second take about two seconds, which gives work outside the frame loop
    // time to finish.
    auto run = RunProgram(Launcher(data.Path(), {"--frames", "240", "--target-fps", "120"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string log = DecodedLog(data.Path());
    for (const char* line : {"useExternalFile:False", "[Tape-InitState] is Started",
                             "[LocalBiHelper] GetLocalBiPlatformValue From VMSConfig (resversion)",
                             "[InitState] Content system initialized", "[InitState] InitSDK Success",
                             "[InitState] LocalBiPlatform Initialized: dev", "[Tape-InitState] All Finished",
                             "[Kova][TDTrack_ClientGuildStep] roleId = , stepId = 10010"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    // Preferences written without a flush reach the disk at exit.
    engine::App::SetPersistentDataPath(data.Path().string());
    // Replaces what this process holds in memory with the file the child wrote.
    engine::Preferences::Reload();
    EXPECT_EQ(engine::Preferences::GetString("LocalBiPlatform"), "dev");

    // A second run finds the stored value and reads no version file.
    fs::remove_all(data.Path() / "flogs");
    run = RunProgram(Launcher(data.Path(), {"--frames", "60", "--target-fps", "0"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    log = DecodedLog(data.Path());
    EXPECT_TRUE(Contains(log, "[InitState] LocalBiPlatform Initialized: dev")) << log;
    EXPECT_FALSE(Contains(log, "[LocalBiHelper] Get resversion")) << log;
}

TEST(LauncherAppTest, AnswersClickFormButtonsAndHeadlessUrlsAreOnlyLogged) {
    TempDir data;
    // This button opens a page and leaves the form unanswered, so the privacy state must not be
    // left. Headless, the URL shows up only as a log line.
    auto run = RunProgram(Launcher(data.Path(), {"--answer", "LocalPrivacyForm=Terms of Service", "--frames", "240",
                                                 "--target-fps", "120"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string log = DecodedLog(data.Path());
    EXPECT_TRUE(Contains(log, "lantern-launcher: open URL https://")) << log;
    EXPECT_FALSE(Contains(log, "PrivacyState: Exit")) << "the form was accepted";

    fs::remove_all(data.Path() / "flogs");
    // The same folder is used again: the first run accepted nothing, so the form is still there to
    // be answered.
    run = RunProgram(Launcher(data.Path(), {"--answer", "LocalPrivacyForm=accept", "--frames", "240",
                                            "--target-fps", "120"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    log = DecodedLog(data.Path());
    EXPECT_TRUE(Contains(log, "PrivacyState: Exit")) << log;
    EXPECT_TRUE(Contains(log, "CheckVMSState: Enter")) << log;
    EXPECT_FALSE(Contains(log, "lantern-launcher: open URL")) << log;
}

TEST(LauncherAppTest, MissingOrBadSettingsAssetExitsWithOneNamingAssetAndKey) {
    struct Case {
        const char* name;
        const char* asset;  // nullptr: no asset
        // Every one of these must occur in the error output. The index in a list key counts from
        // 0, so the 7 in second place is reported as [1].
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"missing", nullptr, {"\"LocalSettings\"", "not found"}},
        {"not JSON", "{\"EnableVMS\": tru", {"\"LocalSettings\""}},
        {"wrong type", "{\"EnableVMS\": \"yes\"}", {"\"LocalSettings\"", "key \"EnableVMS\""}},
        {"wrong list item", "{\"HybridHotGameAssemblies\": [\"GameMain\", 7]}",
         {"\"LocalSettings\"", "key \"HybridHotGameAssemblies[1]\""}},
        {"not an object", "[true]", {"\"LocalSettings\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir app, data;
        // Made in every case, so in the "missing" one it is the asset alone that is absent.
        fs::create_directories(app.Path() / "resources");
        if (c.asset) testsupport::WriteBytes(app.Path() / "resources" / "LocalSettings.json", c.asset);
        auto run = RunProgram(Launcher(data.Path(), {"--app-dir", app.Path().string(), "--frames", "5"}));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        for (const auto& part : c.named) EXPECT_TRUE(Contains(run.err, part)) << part << "\n" << run.err;
        // The settings are checked before the first frame: a refused start leaves neither a log
        // folder nor a preferences file.
        EXPECT_FALSE(fs::exists(data.Path() / "flogs")) << "a frame ran";
        EXPECT_FALSE(fs::exists(data.Path() / "preferences.dat"));
    }
}

TEST(LauncherAppTest, BadFlagsGetAUsageError) {
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    // Each bad flag must be named in the message. For --server on its own it is --remote, the flag
    // it needs beside it, that is named.
    const Case cases[] = {
        {{"--frames", "x"}, "--frames"},
        {{"--frames"}, "--frames"},
        {{"--target-fps", "-1"}, "--target-fps"},
        {{"--answer", "LocalPrivacyForm"}, "--answer"},
        {{"--answer", "=Accept"}, "--answer"},
        {{"--server", "http://127.0.0.1:1"}, "--remote"},
        {{"--no-such-flag"}, "--no-such-flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir data;
        auto run = RunProgram(Launcher(data.Path(), c.args));
        EXPECT_NE(run.exitCode, 0) << run.err;
        // Code 1 is kept for settings errors, so a caller can tell the two failures apart.
        EXPECT_NE(run.exitCode, 1) << "a usage error is not a settings error";
        EXPECT_TRUE(Contains(run.err, c.named)) << run.err;
        EXPECT_TRUE(Contains(run.err, "--help")) << run.err;
        EXPECT_FALSE(fs::exists(data.Path() / "flogs"));
    }
    // Asking for help is not an error: it ends with 0 and needs no data folder.
    auto help = RunProgram({LANTERN_TEST_LAUNCHER, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* flag : {"--data-dir", "--frames", "--target-fps", "--headless", "--answer", "--accept-privacy",
                             "--verbose", "--remote", "--server"})
        EXPECT_TRUE(Contains(help.err, flag)) << flag;
}

TEST(LauncherAppTest, StopSignalsEndTheRunCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        TempDir data;
        // Without --frames nothing but the signal ends this run.
        Program program(Launcher(data.Path(), {"--target-fps", "60"}));
        // Until the writer has put the start-up road into the log file (it writes once a second).
        bool started = false;
        // Up to 200 waits of 50 ms, so at least ten seconds plus the time for decoding. Signalling
        // sooner could stop the child before the start-up lines are in the file.
        for (int i = 0; i < 200 && !started; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            started = Contains(DecodedLog(data.Path()), "[Tape-InitState] All Finished");
        }
        // If the start-up never showed, the test returns here and Program's destructor kills the
        // child.
        ASSERT_TRUE(started);
        program.Signal(signal);
        auto run = program.Finish(std::chrono::seconds(20));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string log = DecodedLog(data.Path());
        EXPECT_TRUE(Contains(log, "lantern-launcher: stopped by " + name)) << log;
        EXPECT_TRUE(Contains(log, "lantern-launcher: exiting after ")) << log;
        engine::App::SetPersistentDataPath(data.Path().string());
        engine::Preferences::Reload();
        // A stop by signal must save the preferences just as an ordinary exit does.
        EXPECT_EQ(engine::Preferences::GetString("LocalBiPlatform"), "dev");
    }
}

}  // namespace
