// The analytics sample as a program: events tracked while the receiver is down are kept in the data folder
// and reach the receiver with a later run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "support/Files.h"
#include "support/Net.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;

struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs the sample with these arguments and extra environment entries; collects its standard output.
Outcome RunSample(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argvText = {LANTERN_SDK_SAMPLE, "analytics"};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LANTERN_", 8) != 0) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    Outcome outcome;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.out.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return outcome;
}

std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

TEST(AnalyticsSample, EventsTrackedWhileTheReceiverIsDownArriveWithTheNextRun) {
    testsupport::TempDir resources, data;
    // The configured receiver is down; the second run points the clients at the live server.
    const std::string down = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    Json config = {{"Analytics",
                    {{{"name", "ThinkingData"}, {"params", {{"instances", {{{"app_id", "app-s"}, {"server_url", down}}}}}}}}},
                   {"Attribution", {{{"name", "Adjust"}, {"params", {{"app_token", "sample-token"}}}}}}};
    testsupport::WriteBytes(resources.Path() / "ModuleConfigOverseasAndroid.json", config.dump());
    const std::vector<std::string> folders = {"--resources", resources.Str(), "--data-dir", data.Str()};

    auto args = folders;
    args.insert(args.end(), {"--event", "first", "--event", "second", "--adjust-event", "adj-1", "--wait-ms", "300"});
    const Outcome offline = RunSample(args, {"LANTERN_ADJUST_URL=" + down});
    ASSERT_EQ(offline.exitCode, 0) << offline.out;
    const std::string id = Match(offline.out, "distinct id: (\\S+)");
    EXPECT_EQ(id.size(), 36u) << offline.out;
    // #app_install, #app_start, first, second; Adjust's start and event.
    EXPECT_EQ(Match(offline.out, "kept (\\d+)"), "6") << offline.out;

    devserver::DevServer server;
    auto& events = server.Emplace<devserver::EventReceiver>();
    server.Start();
    args = folders;
    args.insert(args.end(), {"--event", "third", "--wait-ms", "10000"});
    const Outcome online =
        RunSample(args, {"LANTERN_ANALYTICS_RECEIVER=" + server.BaseUrl(), "LANTERN_ADJUST_URL=" + server.BaseUrl()});
    ASSERT_EQ(online.exitCode, 0) << online.out;
    EXPECT_EQ(Match(online.out, "distinct id: (\\S+)"), id) << "kept across runs";
    EXPECT_EQ(Match(online.out, "kept (\\d+)"), "0") << online.out;

    std::vector<std::string> tracked;
    for (const auto& e : events.Events("analytics")) {
        const Json body = Json::parse(e.body);
        for (const auto& record : body["events"])
            if (!record["event"].get<std::string>().starts_with("#")) tracked.push_back(record["event"]);
    }
    EXPECT_EQ(tracked, (std::vector<std::string>{"first", "second", "third"}));
    std::vector<std::string> adjust;
    for (const auto& e : events.Events("adjust")) {
        const Json body = Json::parse(e.body);
        for (const auto& record : body["records"])
            adjust.push_back(record["kind"].get<std::string>() + ":" + record.value("event_token", ""));
    }
    EXPECT_EQ(adjust, (std::vector<std::string>{"start:", "event:adj-1", "start:"}));
}

}  // namespace
