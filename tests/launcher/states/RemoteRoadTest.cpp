/*
 * Checks the step that points the launcher's version file at a server on this machine.
 * RemoteRoad::Start reads app/packaged/resversion.json, takes the server it is given or starts the
 * program under app/bin, and writes data/Settings/resversion.json with the addresses replaced. The
 * returned road owns a started process, so a test that talks to that server must keep the road
 * alive. One test uses the built app folder; the others use temporary folders with short version
 * files and, where a program is needed, a shell script. ErrorOf turns a failed start into text to
 * compare.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include "common/Regex.h"
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "RemoteRoad.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "devserver/DevServer.h"
#include "devserver/VersionService.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// ordered_json keeps members in file order, so comparing dumps also checks that the order was
// preserved.
ordered_json ReadJson(const fs::path& path) { return ordered_json::parse(testsupport::ReadBytes(path)); }

// Signal 0 delivers nothing and only asks whether the pid exists. A child that has ended but has
// not been waited for still exists, so this is true only after it was reaped. A refusal with EPERM
// means the process is there.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// An app folder of our own: packaged version file, and a dev server program when given one.
struct FakeApp {
    // Declared first because app and data are built from it, and destroyed last, so the folder
    // outlives both paths.
    testsupport::TempDir tmp;
    fs::path app = tmp.Path() / "app";
    fs::path data = tmp.Path() / "data";
    explicit FakeApp(const std::string& versionFile) {
        testsupport::WriteBytes(app / "packaged" / "resversion.json", versionFile);
        fs::create_directories(tmp.Path() / "cdn");
    }
    // The mode 0755 is needed because a plain written file could not be executed as the server
    // program.
    void Program(const std::string& script) {
        testsupport::WriteBytes(app / "bin" / "lantern-devserver", script);
        chmod((app / "bin" / "lantern-devserver").c_str(), 0755);
    }
};

// The pid the road's start line names for the server at url; -1 when no server was started.
pid_t StartedPid(const testsupport::LogCapture& log, const std::string& url) {
    // regex_match needs the whole line to fit, and the address must equal url, so a line about
    // another server is passed over.
    const std::regex line(R"(RemoteRoad: lantern-devserver \(pid (\d+)\) listening on (\S+))");
    for (const auto& text : log.Texts()) {
        std::smatch m;
        if (std::regex_match(text, m, line) && m[2].str() == url) return std::stoi(m[1].str());
    }
    return -1;
}

// On success the returned road is dropped at once and the text is "(no error)", which matches none
// of the expected messages. An exception not derived from runtime_error passes through and fails
// the test.
std::string ErrorOf(const RemoteRoadOptions& options) {
    try {
        RemoteRoad::Start(options);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// The built app: packaged file, bin/lantern-devserver and <build>/cdn as the build lays them out.
TEST(RemoteRoadTest, StartsTheBuiltDevServerAndPointsTheVersionFileAtIt) {
    testsupport::TempDir data;
    const fs::path appDir = LANTERN_APP_DIR;
    const ordered_json packaged = ReadJson(appDir / "packaged" / "resversion.json");
    const std::string upgradePath = packaged["UPGRADE_PATH"];
    const std::string onlineVersion = packaged["onlineVersion"];

    testsupport::LogCapture log;
    // Kept outside the block so the process can still be looked up after the road is destroyed.
    pid_t pid = -1;
    {
        auto road = RemoteRoad::Start({data.Path(), appDir, std::nullopt});
        const std::string base = road->ServerUrl();
        pid = StartedPid(log, base);
        // A pid of -1 has to stop the test here, because kill(-1, 0) addresses every process the
        // user may signal and not a single one.
        ASSERT_GT(pid, 0) << ::testing::PrintToString(log.Texts());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(base, m, std::regex(R"(http://127\.0\.0\.1:(\d+))"))) << base;
        const int port = std::stoi(m[1].str());

        // The packaged file, members in their order, with only the addresses moved.
        ordered_json expected = packaged;
        expected["VMS_URL"] = base;
        expected["NOTICE_URL"] = base + "/notice";
        expected["urls"]["global"] = base + "/global/";
        // With an upgrade path of "release" this ends in /resources/release, without a closing
        // slash, while the global address has one.
        expected["urls"]["cdn"] = base + "/resources/" + upgradePath;
        EXPECT_EQ(ReadJson(data.Path() / "Settings" / "resversion.json").dump(), expected.dump());

        // Catalogs are served where the version check's content address points, for the packaged version.
        httplib::Client client("127.0.0.1", port);
        auto catalog = client.Get("/resources/" + upgradePath + "/Android/catalog_main_" + onlineVersion + ".json");
        // The result is false when no HTTP answer came at all; the status may be read only after
        // this check.
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->status, 200);
        auto answer = client.Post("/v1/check", R"({"upgradePath":"release","currentVersion":"0.1.0","privilege":0})",
                                  "application/json");
        ASSERT_TRUE(answer);
        auto body = ordered_json::parse(answer->body);
        EXPECT_EQ(body["onlineVersion"], onlineVersion);
        EXPECT_EQ(body["urls"]["cdn"], base + "/");
    }
    // The block's end destroyed the road, which must have both stopped the server and waited for
    // it.
    EXPECT_TRUE(ProcessGone(pid)) << "the dev server outlived its road";
}

TEST(RemoteRoadTest, AGivenLoopbackServerIsUsedAsItIs) {
    FakeApp app(R"({"BUILD_VERSION":"0.1.0","VMS_URL":"http://127.0.0.1:8080","UPGRADE_PATH":"beta","GAME":"g",)"
                R"("PLATFORM":"dev","NOTICE_URL":"x","onlineVersion":"2.0","urls":{"global":"g","cdn":"c"}})");
    devserver::DevServer server;
    server.Emplace<devserver::VersionService>();
    server.Start();

    testsupport::LogCapture log;
    // The added slash must not reach ServerUrl or the written file, where it would double the one
    // in "/notice".
    auto road = RemoteRoad::Start({app.data, app.app, server.BaseUrl() + "/"});
    EXPECT_EQ(road->ServerUrl(), server.BaseUrl());
    EXPECT_EQ(StartedPid(log, road->ServerUrl()), -1) << "no program is started for a given server";
    const std::string b = server.BaseUrl();
    // Compares bytes, so the two-space indent, the final newline and the member order count too.
    // Only VMS_URL, NOTICE_URL and the two urls change; "beta" stays and becomes the last part of
    // the cdn address.
    EXPECT_EQ(testsupport::ReadBytes(app.data / "Settings" / "resversion.json"),
              ordered_json::parse(R"({"BUILD_VERSION":"0.1.0","VMS_URL":")" + b + R"(","UPGRADE_PATH":"beta",)"
                                  R"("GAME":"g","PLATFORM":"dev","NOTICE_URL":")" + b + R"(/notice",)"
                                  R"("onlineVersion":"2.0","urls":{"global":")" + b + R"(/global/","cdn":")" + b +
                                  R"(/resources/beta"}})")
                      .dump(2) + "\n");
}

TEST(RemoteRoadTest, RefusesServersOffTheLoopback) {
    FakeApp app(R"({"UPGRADE_PATH":"release"})");
    // Each address breaks the rule in its own way: another host, another scheme, no port, a path,
    // a query or user name, port 99999 above 65535, or 256 in an address part. localhost is
    // refused because it is a name and not a literal address. The empty string counts as a given
    // server, unlike nullopt, so no program is started for it.
    for (const char* url : {"http://example.com:8080", "https://example.com:8443", "ftp://127.0.0.1:21", "http://127.0.0.1",
                            "http://10.0.0.1:8080", "http://127.0.0.1:8080/path", "http://127.0.0.1:99999",
                            "http://user@127.0.0.1:8080", "http://localhost:8080", "http://127.0.0.256:80",
                            "http://127.0.0.1:8080?x=1", ""}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ErrorOf({app.data, app.app, std::string(url)}),
                  std::string("--server \"") + url +
                      "\" is not a loopback server (http[s]://127.x.x.x:PORT or http[s]://[::1]:PORT)");
    }
    EXPECT_FALSE(fs::exists(app.data / "Settings" / "resversion.json"));
    for (const char* url : {"http://[::1]:9000/", "http://127.1.2.3:1", "https://127.0.0.1:8443/"}) {
        SCOPED_TRACE(url);
        auto road = RemoteRoad::Start({app.data, app.app, std::string(url)});
        std::string clean = url;
        if (clean.back() == '/') clean.pop_back();
        EXPECT_EQ(road->ServerUrl(), clean);
        EXPECT_EQ(ReadJson(app.data / "Settings" / "resversion.json")["VMS_URL"], clean);
    }
}

TEST(RemoteRoadTest, FailuresNameWhatIsWrong) {
    struct Case {
        const char* name;
        const char* versionFile;  // nullptr: none
        const char* program;      // nullptr: none
        std::string expected;     // part of the message
    };
    // The rows follow the start from reading the file, through checking its members, to running
    // the program. "[1,2]" does parse as JSON but is an array, not an object. In the last two rows
    // the reason is the program's stderr text if it wrote some, otherwise its exit status; "hello"
    // on stdout is not an address and is not quoted.
    const Case cases[] = {
        {"no packaged file", nullptr, nullptr, "cannot read the packaged version file "},
        {"not JSON", "[1,2]", nullptr, "the packaged version file "},
        {"upgrade path with a slash", R"({"UPGRADE_PATH":"../up"})", nullptr,
         "\"UPGRADE_PATH\" in "},
        {"online version not text", R"({"UPGRADE_PATH":"release","onlineVersion":7})", nullptr,
         "\"onlineVersion\" in "},
        {"no program", R"({"UPGRADE_PATH":"release"})", nullptr, "no dev server program at "},
        {"program fails", R"({"UPGRADE_PATH":"release"})", "#!/bin/sh\necho 'bad --cdn folder' >&2\nexit 2\n",
         "/bin/lantern-devserver did not start: bad --cdn folder"},
        {"program prints no address", R"({"UPGRADE_PATH":"release"})", "#!/bin/sh\necho hello\nexit 0\n",
         "/bin/lantern-devserver did not start: exit status 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        fs::path appDir = tmp.Path() / "app";
        fs::create_directories(appDir);
        fs::create_directories(tmp.Path() / "cdn");
        if (c.versionFile) testsupport::WriteBytes(appDir / "packaged" / "resversion.json", c.versionFile);
        if (c.program) {
            testsupport::WriteBytes(appDir / "bin" / "lantern-devserver", c.program);
            chmod((appDir / "bin" / "lantern-devserver").c_str(), 0755);
        }
        std::string error = ErrorOf({tmp.Path() / "data", appDir, std::nullopt});
        // Only a part is compared because the full messages hold temporary paths that differ
        // between runs.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The message has to stay on one line even though the failing script's stderr ends in a
        // line break.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(tmp.Path() / "data" / "Settings" / "resversion.json"));
    }
}

TEST(RemoteRoadTest, AProgramThatCannotStartReportsItsOwnError) {
    FakeApp app(R"({"UPGRADE_PATH":"release","onlineVersion":"1.0.0"})");
    // Echoes its arguments to stderr and fails: the message carries the first line of its stderr.
    app.Program("#!/bin/sh\necho \"args: $*\" >&2\nexit 3\n");
    // The program must receive the folder beside the app in normalised form, so app/../cdn would
    // appear as cdn under the temporary folder.
    const std::string cdn = (app.tmp.Path() / "cdn").lexically_normal().string();
    // The mount comes from UPGRADE_PATH and the version from onlineVersion in the packaged file.
    // Port 0 lets the system pick a free port, which is why the real address has to be read from
    // what the program prints.
    EXPECT_EQ(ErrorOf({app.data, app.app, std::nullopt}),
              (app.app / "bin" / "lantern-devserver").string() +
                  " did not start: args: --port 0 --cdn " + cdn +
                  " --cdn-mount /resources/release --online-version 1.0.0");
}

// A version file that already says the same is left as it is (a full or read-only data folder still runs).
TEST(RemoteRoadTest, AnUnchangedVersionFileIsNotWrittenAgain) {
    FakeApp app(R"({"BUILD_VERSION":"0.1.0","VMS_URL":"x","UPGRADE_PATH":"beta","onlineVersion":"2.0","urls":{}})");
    devserver::DevServer server, other;
    server.Emplace<devserver::VersionService>();
    other.Emplace<devserver::VersionService>();
    server.Start();
    other.Start();
    const fs::path file = app.data / "Settings" / "resversion.json";
    // Equal text would hide a rewrite, so the file's identity is compared. This works because a
    // write puts a new file in place of the old one; the last start proves it by changing the
    // inode.
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    // The road is dropped at once, but the version file stays behind for the next start to compare
    // with.
    RemoteRoad::Start({app.data, app.app, server.BaseUrl()});
    const auto first = inode();
    RemoteRoad::Start({app.data, app.app, server.BaseUrl()});
    EXPECT_EQ(inode(), first) << "rewritten with the same text";
    RemoteRoad::Start({app.data, app.app, other.BaseUrl()});
    EXPECT_NE(inode(), first) << "a new server must be written";
    EXPECT_EQ(ReadJson(file)["VMS_URL"], other.BaseUrl());
}
