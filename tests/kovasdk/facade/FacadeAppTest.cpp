// The app over the publisher facade and the stand-in: the launcher's step events at the analytics receiver,
// the sample game's facade tour under --exit-after-game, and no secret in clear anywhere the run leaves text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

struct ProgramRun {
    int exitCode = -1;  // -1: killed by a signal or timed out
    std::string out, err;
};

// Runs the program with extra environment entries; stdout and stderr apart. Killed after the time-out.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               std::chrono::seconds timeout = std::chrono::seconds(90)) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProgramRun run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ADD_FAILURE() << args[0] << " did not end in time\nstdout:\n" << run.out << "\nstderr:\n" << run.err;
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!timedOut) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The decoded text of every log file of the data folder.
std::string DecodedLogs(const fs::path& data) {
    std::string text;
    if (!fs::exists(data / "flogs")) return text;
    for (const auto& e : fs::directory_iterator(data / "flogs"))
        if (e.path().extension() == ".txt") text += RunProgram({LANTERN_TEST_LOGCAT, "--raw", e.path().string()}, {}).out;
    return text;
}

// The step ids of the "ClientGuildStep" events the receiver holds, in arrival order.
std::vector<int> StepIds(const devserver::EventReceiver& receiver, std::vector<json>* records = nullptr) {
    std::vector<int> ids;
    for (const auto& event : receiver.Events("analytics")) {
        json batch = json::parse(event.body, nullptr, false);
        if (!batch.is_object() || !batch.contains("events")) continue;
        for (const auto& record : batch["events"]) {
            if (record.value("event", "") != "ClientGuildStep") continue;
            ids.push_back(record["properties"].value("StepID", -1));
            if (records) records->push_back(record);
        }
    }
    return ids;
}

class FacadeAppTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        receiver = &server.Emplace<devserver::EventReceiver>();
        server.Start();
        json settings = json::parse(testsupport::ReadBytes(LANTERN_TEST_APP_RESOURCES "/KovaSdkSettings.json"));
        appKey = settings["KOVA_APP_KEY"].get<std::string>();
        ASSERT_FALSE(appKey.empty());
    }

    devserver::DevServer server;
    devserver::EventReceiver* receiver = nullptr;
    std::string appKey;
    testsupport::TempDir data{"lantern-facade-app"};
};

TEST_P(FacadeAppTest, TheRoadSendsItsStepsAndTheGameToursTheFacadeWithoutSecretsInClear) {
    const bool remote = GetParam();
    std::vector<std::string> args{LANTERN_TEST_LAUNCHER, "--data-dir", data.Str(), "--headless",
                                  "--accept-privacy", "--exit-after-game", "--verbose"};
    if (remote) args.push_back("--remote");
    ProgramRun run = RunProgram(args, {"LANTERN_ANALYTICS_RECEIVER=" + server.BaseUrl()});
    ASSERT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "\nstderr:\n" << run.err;
    const std::string console = run.out + run.err;
    EXPECT_TRUE(Contains(console, "lantern-launcher: the game quit with code 0")) << console;

    std::string logs = DecodedLogs(data.Path());
    EXPECT_TRUE(Contains(logs, "[InitState] InitSDK Success")) << logs;
    for (const char* note : {"GameMain: login: Id: 10001, Account: 200000001", "GameMain: device info: 15 entries",
                             "GameMain: reward ad: 7001 AD displayed.", "GameMain: reward ad: 7004 AD hidden.",
                             "GameMain: products: 2", "GameMain: purchase: Success",
                             "GameMain: analytics event: GameTour", "GameMain: push token: ",
                             "GameMain: facade tour finished: "})
        EXPECT_TRUE(Contains(logs, note)) << note << "\n" << logs;
    EXPECT_TRUE(Contains(logs, " answers, 0 missing")) << logs;

    // The step events arrive while the app runs or from the queue it leaves; wait for the receiver.
    const std::vector<int> expected = remote ? std::vector<int>{10010, 10020, 10030, 10040, 10050}
                                             : std::vector<int>{10010, 10050};
    std::vector<json> records;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StepIds(*receiver).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<int> ids = StepIds(*receiver, &records);
    std::multiset<int> got(ids.begin(), ids.end());
    EXPECT_EQ(got, std::multiset<int>(expected.begin(), expected.end()));
    for (const auto& record : records) {
        const json& p = record["properties"];
        for (const char* key : {"StepID", "PlatformID", "UserName", "RoleLevel", "CampaignPoint", "bindsdk"})
            EXPECT_TRUE(p.contains(key)) << key << " in " << record.dump();
    }

    // No secret in clear: the app key, the login token, the push token.
    std::vector<std::pair<std::string, std::string>> places{{"stdout", run.out}, {"stderr", run.err}, {"decoded logs", logs}};
    for (const auto& e : fs::recursive_directory_iterator(data.Path()))
        if (e.is_regular_file()) places.emplace_back(e.path().string(), testsupport::ReadBytes(e.path()));
    for (const auto& [where, text] : places) {
        EXPECT_FALSE(Contains(text, appKey)) << "app key in " << where;
        EXPECT_FALSE(Contains(text, "standin-token-")) << "login token in " << where;
        EXPECT_FALSE(Contains(text, "standin-push-token-")) << "push token in " << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, FacadeAppTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Remote" : "Packaged"; });

}  // namespace

namespace {

// --exit-after-game when the game quits late or never.
TEST(FacadeAppExit, TheGameQuitsAfterItsTourTimeOutOrTheLauncherGivesUp) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        json scenario;  // null: the stand-in's default
        int exitCode;
        const char* console;
        const char* logLine;  // in the decoded log, "" for none
    };
    const Case cases[] = {
        {"a login that is never answered",
         {"--accept-privacy"},
         {{"inherit_default", true}, {"methods", {{"login", {{"no_answer", true}}}}}},
         0,
         "lantern-launcher: the game quit with code 0",
         "GameMain: facade tour finished: 8 answers, 1 missing"},
        {"frames end first", {"--accept-privacy", "--frames", "3"}, nullptr, 1,
         "lantern-launcher: the game did not quit before the frames ran out", ""},
        {"consent never given", {}, nullptr, 1, "lantern-launcher: the game did not quit within 30 s", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir data{"lantern-facade-exit"};
        std::vector<std::string> args{LANTERN_TEST_LAUNCHER, "--data-dir", data.Str(), "--headless", "--exit-after-game"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env;
        if (!c.scenario.is_null()) {
            testsupport::WriteBytes(data.Path() / "scenario.json", c.scenario.dump());
            env.push_back("LANTERN_KOVA_SCENARIO=" + (data.Path() / "scenario.json").string());
        }
        auto started = std::chrono::steady_clock::now();
        ProgramRun run = RunProgram(args, env);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, c.console)) << run.out << run.err;
        if (*c.logLine) {
            EXPECT_TRUE(Contains(DecodedLogs(data.Path()), c.logLine));
        }
        if (std::string(c.name) == "consent never given") {
            EXPECT_GE(took, std::chrono::seconds(30));
        }
    }
}

}  // namespace
