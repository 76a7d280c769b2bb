// The launcher program on a fresh data folder: consent typed on a terminal, and the remote road against the
// development server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include "common/Regex.h"
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "AppProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "devserver/DevServer.h"
#include "devserver/VersionService.h"
#include "support/TestCertificates.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using statestest::AppProcess;

namespace {

const char* const kLauncher = LANTERN_LAUNCHER_BIN;

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

int StoredPrivacyKey(const fs::path& data) {
    engine::App::SetPersistentDataPath(data.string());
    engine::Preferences::Reload();
    return engine::Preferences::GetInt("PrivacyKey", -1);
}

}  // namespace

TEST(PrivacyStateTest, ATerminalRunIsAnsweredByTypingAndTheNextRunAsksNothing) {
    testsupport::TempDir tmp;
    const std::string data = (tmp.Path() / "data").string();
    {
        AppProcess app(kLauncher, {"--data-dir", data, "--verbose"}, true);
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(app.WaitFor("== LocalPrivacyForm ==")) << app.Output();
        ASSERT_TRUE(app.WaitFor("Answer 1-3 or a button's text: ")) << app.Output();
        EXPECT_NE(app.Output().find("[1] Accept"), std::string::npos) << app.Output();
        EXPECT_NE(app.Output().find("[2] Privacy Policy"), std::string::npos);
        EXPECT_NE(app.Output().find("[3] Terms of Service"), std::string::npos);
        app.Type("accept\n");
        ASSERT_TRUE(app.WaitFor("CheckVMSState: Enter")) << app.Output();
        EXPECT_EQ(app.Stop(), 0) << app.Output();
    }
    EXPECT_EQ(StoredPrivacyKey(data), 1);
    {
        AppProcess app(kLauncher, {"--data-dir", data, "--verbose"}, true);
        ASSERT_TRUE(app.WaitFor("CheckVMSState: Enter")) << app.Output();
        EXPECT_EQ(app.Stop(), 0);
        EXPECT_EQ(app.Output().find("LocalPrivacyForm"), std::string::npos) << app.Output();
        EXPECT_NE(app.Output().find("PrivacyState: Exit"), std::string::npos);
    }
}

TEST(RemoteRoadTest, RemoteAsksTheDevServerItStartedAndStopsIt) {
    testsupport::TempDir tmp;
    const fs::path data = tmp.Path() / "data";
    AppProcess app(kLauncher, {"--data-dir", data.string(), "--headless", "--verbose", "--accept-privacy", "--remote"},
                   false);
    ASSERT_TRUE(app.WaitFor("无更新")) << app.Output();
    std::smatch m;
    const std::string out = app.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(lantern-devserver \(pid (\d+)\) listening on (http://\S+))")))
        << out;
    const pid_t server = std::stoi(m[1].str());
    const std::string base = m[2].str();
    EXPECT_NE(out.find("Get resversion: url = " + (data / "Settings" / "resversion.json").string()), std::string::npos);
    EXPECT_NE(out.find("vms response {\"resCode\":0,\"urls\":{\"cdn\":\"" + base + "/\""), std::string::npos) << out;
    EXPECT_NE(out.find("cdn url = " + base + "/resources/release, version = 1.0.0"), std::string::npos) << out;
    EXPECT_EQ(ordered_json::parse(testsupport::ReadBytes(data / "Settings" / "resversion.json"))["VMS_URL"], base);
    EXPECT_EQ(app.Stop(SIGTERM), 0) << app.Output();
    EXPECT_TRUE(ProcessGone(server)) << "the dev server outlived the launcher";
}

TEST(RemoteRoadTest, AForcedUpdateShowsTheStoreFormWhoseButtonOpensTheStorePage) {
    devserver::DevServer server;
    auto& vms = server.Emplace<devserver::VersionService>();
    vms.AddAnswer(devserver::VersionAnswer::Make(2, "${base}/", "${base}/global/", "1.0.0", "store"));
    server.Start();
    const ordered_json packaged =
        ordered_json::parse(testsupport::ReadBytes(fs::path(LANTERN_APP_DIR) / "packaged" / "resversion.json"));

    testsupport::TempDir tmp;
    // The system's URL opener is ours: it writes down what it was given and opens nothing.
    const fs::path opened = tmp.Path() / "opened.txt";
    testsupport::WriteBytes(tmp.Path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(tmp.Path() / "bin" / "xdg-open", fs::perms::owner_all);
    AppProcess app(kLauncher,
                   {"--data-dir", (tmp.Path() / "data").string(), "--verbose", "--accept-privacy", "--remote",
                    "--server", server.BaseUrl()},
                   true, {"PATH=" + (tmp.Path() / "bin").string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(app.WaitFor("== LocalNewVersionForm ==")) << app.Output();
    ASSERT_TRUE(app.WaitFor("Answer 1 or the button's text: ")) << app.Output();
    EXPECT_NE(app.Output().find("需强更"), std::string::npos);
    app.Type("Go\n");
    const std::string store = "https://play.google.com/store/apps/details?id=com.lantern.client";
    ASSERT_TRUE(app.WaitFor("Url:" + store)) << app.Output();
    for (int i = 0; i < 200 && testsupport::ReadBytes(opened).empty(); ++i) usleep(10000);
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_EQ(testsupport::ReadBytes(opened), store + "\n");

    ASSERT_EQ(vms.Requests().size(), 1u);
    const std::string body = ordered_json{{"upgradePath", packaged["UPGRADE_PATH"]},
                                          {"currentVersion", packaged["BUILD_VERSION"]},
                                          {"privilege", 0}}
                                 .dump();
    EXPECT_EQ(vms.Requests()[0].body, body);
    EXPECT_EQ(vms.Requests()[0].contentType, "application/json");
}

TEST(RemoteRoadTest, TheVersionCheckRunsOverTlsAgainstTheGivenCaFile) {
    testsupport::TestCertificates certs;
    devserver::DevServer server;
    auto& vms = server.Emplace<devserver::VersionService>();
    server.SetTls(certs.Server(testsupport::Cert::Valid).cert, certs.Server(testsupport::Cert::Valid).key);
    server.Start();
    const std::string base = server.TlsBaseUrl();
    testsupport::TempDir tmp;
    struct Case {
        const char* name;
        std::vector<std::string> caArgs;
        std::string expect;
    } cases[] = {
        {"test CA given", {"--ca-file", certs.CaFile()}, "vms response {\"resCode\":0,\"urls\":{\"cdn\":\"" + base + "/\""},
        {"system store only", {}, fmt::format("Certificate of 127.0.0.1:{} refused", server.TlsPort())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = tmp.Path() / c.name;
        std::vector<std::string> args{"--data-dir", data.string(), "--headless", "--verbose", "--accept-privacy",
                                      "--remote",   "--server",    base};
        args.insert(args.end(), c.caArgs.begin(), c.caArgs.end());
        const std::size_t before = vms.Requests().size();
        AppProcess app(kLauncher, args, false);
        ASSERT_TRUE(app.WaitFor(c.expect)) << app.Output();
        EXPECT_EQ(app.Stop(SIGTERM), 0) << app.Output();
        EXPECT_EQ(ordered_json::parse(testsupport::ReadBytes(data / "Settings" / "resversion.json"))["VMS_URL"], base);
        if (c.caArgs.empty()) {
            EXPECT_EQ(vms.Requests().size(), before) << "nothing reached a server that was not trusted";
            EXPECT_EQ(app.Output().find("vms response"), std::string::npos) << app.Output();
        } else {
            EXPECT_EQ(vms.Requests().size(), before + 1);
            EXPECT_NE(app.Output().find("cdn url = " + base + "/"), std::string::npos) << app.Output();
        }
    }
}

TEST(RemoteRoadTest, TheAppRefusesAServerOffTheLoopbackBeforeAnyFrame) {
    testsupport::TempDir tmp;
    const fs::path data = tmp.Path() / "data";
    AppProcess app(kLauncher,
                   {"--data-dir", data.string(), "--headless", "--remote", "--server", "http://192.0.2.1:8080"}, false);
    EXPECT_EQ(app.Stop(0), 1);  // signal 0: only waits
    EXPECT_EQ(app.Output(),
              "lantern-launcher: --remote: --server \"http://192.0.2.1:8080\" is not a loopback server "
              "(http[s]://127.x.x.x:PORT or http[s]://[::1]:PORT)\n");
    EXPECT_FALSE(fs::exists(data / "Settings" / "resversion.json"));
}
