// The account server's base flow as a game uses it: Init, Login (registering the device on first use), the
// upload of a role, and Logout, run on a frame loop against an account server.
// Usage: lantern-account-sample --base-url URL --app-id ID [--data-dir DIR] [--steps init,login,role,logout]
//   The signing key comes from $LANTERN_ACCOUNT_KEY (never an argument). The base URL ends in "/".
//   Prints one line per step as it is answered: "<step>: code N", then " backend_code N", " net X", " msg T"
//   when the answer has them. Exit code 0 when every step was answered; 1, naming the step, when one stays
//   silent for 60 s. The engine log goes to stderr.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/CommandLine.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Preferences.h"
#include "engine/Time.h"
#include "kovasdk/core/Records.h"
#include "kovasdk/core/base/KovaBaseSDK.h"
#include "kovasdk/core/net/KovaServer.h"

namespace {

using Json = nlohmann::ordered_json;
using KovaSDK::Core::Runtime::Base::KovaBaseSDK;
using KovaSDK::Core::Runtime::Net::KovaServer;

std::string Line(const std::string& step, const Json& answer) {
    std::string line = step + ": code ";
    line += answer.contains("code") ? answer["code"].dump() : "none";
    if (answer.contains("backend_code")) line += " backend_code " + answer["backend_code"].dump();
    if (answer.contains("net") && answer["net"].is_string()) line += " net " + answer["net"].get<std::string>();
    if (answer.contains("msg") && answer["msg"].is_string()) line += " msg " + answer["msg"].get<std::string>();
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The account server's base flow (init, login, role upload, logout) on a frame loop",
                 "lantern-account-sample"};
    std::string baseUrl, appId, dataDir, steps = "init,login,role,logout";
    app.add_option("--base-url", baseUrl, "Address of the account server, ending in /")->required();
    app.add_option("--app-id", appId, "App id the server knows")->required();
    app.add_option("--data-dir", dataDir, "Persistent-data folder (preferences: device id, account)");
    app.add_option("--steps", steps, "Steps in order, comma-separated: init, login, role, logout");
    return common::RunCommandLine(app, argc, argv, [&] {
        const char* key = std::getenv("LANTERN_ACCOUNT_KEY");
        if (!key || !*key) throw std::runtime_error("LANTERN_ACCOUNT_KEY is not set");
        std::vector<std::string> order;
        std::stringstream list(steps);
        for (std::string s; std::getline(list, s, ',');) {
            if (s != "init" && s != "login" && s != "role" && s != "logout")
                throw std::runtime_error("unknown step \"" + s + "\" (init, login, role, logout)");
            order.push_back(s);
        }
        if (!dataDir.empty()) engine::App::SetPersistentDataPath(dataDir);
        engine::Preferences::Reload();
        engine::FrameLoop::BindMainThread();
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::RealClock>(60));

        KovaSDK::Bean::Role role;
        role.SetServerID("s1");
        role.SetServerName("Sample Server");
        role.SetRoleID("role-1");
        role.SetRoleName("Sample Hero");
        role.SetVip("0");
        role.SetLevel("1");

        for (const auto& step : order) {
            std::optional<Json> answer;
            auto record = [&answer](Json j) { answer = std::move(j); };
            if (step == "init") KovaBaseSDK::GetInstance().Init(appId, key, baseUrl, record);
            else if (step == "login") KovaBaseSDK::GetInstance().Login(record);
            else if (step == "logout") KovaBaseSDK::GetInstance().Logout(record);
            else KovaServer::UploadRole(&role, record, [&answer](int, Json j) { answer = std::move(j); });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!answer && std::chrono::steady_clock::now() < deadline) engine::FrameLoop::Instance().Tick();
            if (!answer) throw std::runtime_error("step " + step + " got no answer in 60 s");
            std::printf("%s\n", Line(step, *answer).c_str());
            std::fflush(stdout);
        }
        return common::kExitOk;
    });
}
