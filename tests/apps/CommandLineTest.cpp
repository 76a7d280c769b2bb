#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevServer.h"
#include "foundation/FDataSaver.h"
#include "foundation/LogRecords.h"
#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

struct ProgramRun {
    int exitCode = -1;  // -1: killed (by a signal, or at the time limit)
    int signal = 0;
    std::string out;
    std::string err;
    long maxRssKiB = 0;
};

// Runs a program with its standard output and error in files; kills it after seconds.
ProgramRun RunProgram(const std::vector<std::string>& args, double seconds = 20) {
    testsupport::TempDir dir("lantern-cli");
    const std::string outPath = dir / "out", errPath = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << args[0];
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            ADD_FAILURE() << args[0] << " still ran after " << seconds << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.maxRssKiB = usage.ru_maxrss;
    run.out = testsupport::ReadBytes(outPath);
    run.err = testsupport::ReadBytes(errPath);
    return run;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One line, starting with the program's name.
void ExpectOneLineFrom(const std::string& program, const std::string& err) {
    EXPECT_EQ(err.rfind(program + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

const std::string kLogcat = LANTERN_LOGCAT_BIN;
const std::string kDevserver = LANTERN_DEVSERVER_BIN;
const std::string kContent = LANTERN_CONTENT_BIN;
const std::string kAotmeta = LANTERN_AOTMETA_BIN;
const std::string kLauncher = LANTERN_LAUNCHER_BIN;

// A log file as the app writes it: scrambled records.
std::string LogFileBytes(const std::string& message) {
    return FDataSaver::EncodeForFile(
        foundation::BuildLogRecord("2027-01-01T10:00:00+00:00", engine::LogType::Log, message, ""));
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, const std::string*>>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

TEST(CommandLine, EveryProgramMapsHelpUsageAndFailureToZeroTwoOne) {
    testsupport::TempDir tmp;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* what;
    } cases[] = {
        {{kLogcat, "--help"}, 0, "help"},
        {{kLogcat, "--bogus"}, 2, "unknown option"},
        {{kLogcat, "--data-dir="}, 2, "empty value"},
        {{kLogcat, "a", "b"}, 2, "two paths"},
        {{kLogcat, tmp / "missing.txt"}, 1, "missing file"},
        {{kDevserver, "--help"}, 0, "help"},
        {{kDevserver, "--bogus"}, 2, "unknown option"},
        {{kDevserver, "--port", "70000"}, 2, "port out of range"},
        {{kDevserver, "--port", "-1"}, 2, "negative port"},
        {{kDevserver, "--port", "0", "--host", "0.0.0.0"}, 1, "address off the loopback"},
        {{kContent, "--help"}, 0, "help"},
        {{kContent, "build", "--help"}, 0, "subcommand help"},
        {{kContent}, 2, "no subcommand"},
        {{kContent, "build", "--manifest", "m", "--out", "o", "--version", "1", "--remote-prefix", "r", "--var", "x"}, 2,
         "--var without ="},
        {{kContent, "build", "--manifest", tmp / "missing.json", "--out", tmp / "out", "--version", "1",
          "--remote-prefix", "r"},
         1, "missing manifest"},
        {{kLauncher, "--help"}, 0, "help"},
        {{kLauncher, "--bogus"}, 2, "unknown option"},
        {{kLauncher, "--data-dir="}, 2, "empty value"},
        {{kLauncher, "--frames", "many"}, 2, "bad number"},
        {{kLauncher, "--server", "http://127.0.0.1:1"}, 2, "--server without --remote"},
        {{kLauncher, "--data-dir", tmp / "data", "--app-dir", tmp / "no-app", "--frames", "1", "--headless"}, 1,
         "no settings in the app folder"},
        {{kAotmeta, "--help"}, 0, "help"},
        {{kAotmeta}, 2, "required options missing"},
        {{kAotmeta, "--library", tmp / "missing.so", "--out", tmp / "out.bytes"}, 1, "unreadable library"},
    };
    for (const auto& c : cases) {
        const std::string program = std::filesystem::path(c.args[0]).filename().string();
        SCOPED_TRACE(program + ": " + c.what);
        ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << "signal " << run.signal << "\nout: " << run.out << "\nerr: " << run.err;
        if (c.exitCode == 0) {
            EXPECT_TRUE(Has(run.out, "Usage:")) << run.out;
            EXPECT_EQ(run.err, "");
        } else if (c.exitCode == 2) {
            EXPECT_TRUE(Has(run.err, "Usage:")) << run.err;
            EXPECT_EQ(run.err.rfind(program + ": ", 0), 0u) << run.err;
        } else {
            ExpectOneLineFrom(program, run.err);
        }
    }
}

TEST(CommandLine, DevserverRefusesABusyPort) {
    devserver::DevServer holder;
    const int port = holder.Start();
    ProgramRun run = RunProgram({kDevserver, "--port", std::to_string(port)}, 10);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "lantern-devserver: cannot bind 127.0.0.1:" + std::to_string(port) + "\n");
}

TEST(CommandLine, LogcatPrintsLogFilesAndNamesWhatIsNone) {
    testsupport::TempDir tmp;
    const std::string log = LogFileBytes("hello from the app");
    const std::string text = "just some text\nover two lines\n";
    const std::string bytes = testsupport::PatternBytes(4096);
    testsupport::WriteBytes(tmp.Path() / "log.txt", log);
    testsupport::WriteBytes(tmp.Path() / "text.txt", text);
    testsupport::WriteBytes(tmp.Path() / "bytes.bin", bytes);
    testsupport::WriteBytes(tmp.Path() / "empty.txt", "");

    ProgramRun good = RunProgram({kLogcat, tmp / "log.txt"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_TRUE(Has(good.out, "[Log] hello from the app")) << good.out;

    ProgramRun empty = RunProgram({kLogcat, tmp / "empty.txt"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "");

    for (const char* name : {"text.txt", "bytes.bin"}) {
        for (bool raw : {false, true}) {
            SCOPED_TRACE(std::string(name) + (raw ? " --raw" : ""));
            std::vector<std::string> args{kLogcat, tmp / name};
            if (raw) args.push_back("--raw");
            ProgramRun run = RunProgram(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "lantern-logcat: " + (tmp / name) + ": not a log file\n");
        }
    }

    // In an archive the log entries print, the others are named.
    WriteZip(tmp / "flogs_n.zip", {{"a.txt", &log}, {"b.txt", &text}});
    ProgramRun archive = RunProgram({kLogcat, tmp / "flogs_n.zip"});
    EXPECT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_TRUE(Has(archive.out, "[Log] hello from the app")) << archive.out;
    EXPECT_EQ(archive.err, "lantern-logcat: " + (tmp / "flogs_n.zip") + ":b.txt: not a log file\n");
}

TEST(CommandLine, LogcatRefusesArchiveEntriesPastTheLimitWithoutReadingThem) {
    testsupport::TempDir tmp;
    const std::string log = LogFileBytes("small");
    // Made in a child process, so that this one's memory (which a spawned program starts from) stays small.
    const pid_t maker = fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        // Compresses to well under 1 MB.
        const std::string big(static_cast<std::size_t>(foundation::kMaxLogSourceBytes) + 1, 'a');
        WriteZip(tmp / "flogs_n.zip", {{"a.txt", &log}, {"big.txt", &big}});
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_LT(std::filesystem::file_size(tmp.Path() / "flogs_n.zip"), 1u << 20);
    ProgramRun run = RunProgram({kLogcat, tmp / "flogs_n.zip"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    ExpectOneLineFrom("lantern-logcat", run.err);
    EXPECT_TRUE(Has(run.err, "big.txt")) << run.err;
    EXPECT_TRUE(Has(run.err, "larger than " + std::to_string(foundation::kMaxLogSourceBytes) + " bytes")) << run.err;
    // Against the program's own footprint (sanitizer builds start far larger): the entry is 64 MiB.
    ProgramRun idle = RunProgram({kLogcat, "--help"});
    ASSERT_EQ(idle.exitCode, 0);
    EXPECT_LT(run.maxRssKiB, idle.maxRssKiB + 32 * 1024) << "the entry was read";
}

}  // namespace
