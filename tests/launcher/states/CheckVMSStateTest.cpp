#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "StatesFixture.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/CheckVMSState.h"
#include "launcher/states/NewVersionState.h"
#include "devserver/DevServer.h"
#include "devserver/VersionService.h"
#include "support/Net.h"

using engine::LogType;
using nlohmann::ordered_json;
using statestest::LogLine;

namespace {

// A launcher machine of the version check and the two states it leads to, a version service on loopback
// and the packaged version file pointing at it.
struct Env {
    statestest::StatesFixture f;
    devserver::DevServer server;
    devserver::VersionService* vms = nullptr;
    std::string base;
    double startTime = 0;

    Env() {
        vms = &server.Emplace<devserver::VersionService>();
        server.Start();
        base = server.BaseUrl();
        f.settings->EnableRemoteBundles = true;
        f.settings->EnableVMS = true;
        WritePackaged(File().dump());
    }

    ordered_json File() const {
        return ordered_json{{"BUILD_VERSION", "0.1.0"},
                            {"VMS_URL", base},
                            {"UPGRADE_PATH", "release"},
                            {"GAME", "lantern-sample"},
                            {"PLATFORM", "filePlatform"},
                            {"NOTICE_URL", base + "/notice"},
                            {"onlineVersion", "1.0.0"},
                            {"urls", {{"global", "http://file.example/global/"}, {"cdn", "http://file.example/cdn"}}}};
    }
    std::string PackagedPath() const { return (f.Packaged() / "resversion.json").string(); }
    void WritePackaged(const std::string& text) const { testsupport::WriteBytes(f.Packaged() / "resversion.json", text); }
    std::string CheckUrl() const { return base + "/v1/check"; }
    static std::string Body(const char* upgradePath = "\"release\"", const char* version = "\"0.1.0\"") {
        return fmt::format(R"({{"upgradePath":{},"currentVersion":{},"privilege":0}})", upgradePath, version);
    }

    void Start() {
        startTime = engine::Time::TimeSinceStart();
        f.Start<CheckVMSState, CheckConfigState, NewVersionState>();
    }
    CheckVMSState& Check() const {
        return dynamic_cast<CheckVMSState&>(*f.controller->m_FSM->StateTable().at(typeid(CheckVMSState)));
    }
    bool Left() const { return !f.Is<CheckVMSState>(); }
    // Lines from "CheckVMSState: Enter" on.
    std::vector<LogLine> FromEnter() const {
        auto lines = f.Lines();
        std::size_t i = 0;
        while (i < lines.size() && lines[i].text != "CheckVMSState: Enter") ++i;
        return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    }
};

std::vector<std::pair<std::string, LogType>> TextsAndTypes(const std::vector<LogLine>& lines) {
    std::vector<std::pair<std::string, LogType>> out;
    for (const auto& l : lines) out.emplace_back(l.text, l.type);
    return out;
}

devserver::VersionAnswer Answer(const ordered_json& body, int status = 200) {
    devserver::VersionAnswer a;
    a.body = body;
    a.status = status;
    return a;
}

}  // namespace

// One forced update, line by line with its channel: the file, the service, the facade, the next state.
TEST(CheckVMSStateTest, AForcedUpdateWritesEveryLineOnItsChannelAndGoesToNewVersionState) {
    Env e;
    e.vms->AddAnswer(devserver::VersionAnswer::Make(2, "${base}/", "${base}/global/", "1.0.9", "store"));
    e.Start();
    ASSERT_TRUE(e.f.RunUntil([&] { return e.f.Is<NewVersionState>(); }));
    e.f.Frames(3);

    const std::string file = testsupport::ReadBytes(e.PackagedPath());
    const std::string answer = fmt::format(
        R"({{"resCode":2,"urls":{{"cdn":"{0}/","global":"{0}/global/"}},"onlineVersion":"1.0.9","cluster_name":"store"}})",
        e.base);
    const std::vector<std::pair<std::string, LogType>> expected = {
        {"CheckVMSState: Enter", LogType::Log},
        {"Get resversion: url = " + e.PackagedPath(), LogType::Log},
        {"local config: " + file, LogType::Log},
        {"SetPlatformId", LogType::Log},
        {"vms response " + answer, LogType::Log},
        {"SetGlobalUrl", LogType::Log},
        {"SetPlatformId", LogType::Log},
        {"[CheckVMSState] SetConfigFromVMS LocalBiPlatform: store", LogType::Log},
        {"cdn url = " + e.base + "/resources/release, version = 1.0.9", LogType::Log},
        {"需强更", LogType::Log},
        {"NewVersionState: Enter", LogType::Log},
        {"NewVersionState:  is null", LogType::Error},
    };
    EXPECT_EQ(TextsAndTypes(e.FromEnter()), expected);

    EXPECT_EQ(e.f.Globals().BuildVersion, "0.1.0");
    EXPECT_EQ(e.f.Globals().GlobalUrl, e.base + "/global/");
    EXPECT_EQ(e.f.Globals().CDN, e.base + "/resources/release");
    EXPECT_EQ(e.f.Globals().VMSVersion, "1.0.9");
    EXPECT_EQ(e.f.sdk->platformIds, (std::vector<std::string>{"filePlatform", "store"}));
    EXPECT_EQ(e.f.sdk->globalUrls, std::vector<std::string>{e.base + "/global/"});
    EXPECT_EQ(engine::Preferences::GetString("LocalBiPlatform"), "store");
    EXPECT_EQ(e.Check().ResCode(), 2);
    ASSERT_EQ(e.vms->Requests().size(), 1u);
    EXPECT_EQ(e.vms->Requests()[0].body, Env::Body());
    EXPECT_EQ(e.vms->Requests()[0].contentType, "application/json");
}

TEST(CheckVMSStateTest, TheResultCodeDecidesLineAndNextState) {
    struct Case {
        const char* name;
        std::optional<int> resCode;
        const char* line;  // nullptr: no result line
        bool newVersion;
    };
    const Case cases[] = {
        {"no update", 0, "无更新", false},
        {"hot update", 1, "需热更", false},
        {"forced update", 2, "需强更", true},
        {"no resCode", std::nullopt, nullptr, false},
        {"unknown code", 9, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        e.vms->AddAnswer(devserver::VersionAnswer::Make(c.resCode, "${base}/", "${base}/global/", "1.0.0", "x"));
        e.Start();
        ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
        EXPECT_EQ(e.f.Is<NewVersionState>(), c.newVersion);
        EXPECT_EQ(e.f.Is<CheckConfigState>(), !c.newVersion);
        EXPECT_EQ(e.Check().ResCode(), c.resCode);
        for (const char* l : {"无更新", "需热更", "需强更"}) EXPECT_EQ(e.f.Count(l), c.line && std::string(c.line) == l ? 1 : 0) << l;
        // Whatever the code, the answer's addresses are stored before the next state.
        EXPECT_EQ(e.f.Globals().CDN, e.base + "/resources/release");
        EXPECT_EQ(e.vms->Requests().size(), 1u);
    }
}

// The content address is cdn + "resources/" + upgrade path as text; the request carries null for an absent key.
TEST(CheckVMSStateTest, BodiesAreSentByteForByteAndTheContentAddressIsConcatenated) {
    struct Case {
        const char* name;
        std::function<void(ordered_json&)> edit;
        const char* cdn;
        std::string body;
        std::string content;  // after the server's base
        std::optional<std::string> buildVersion;
    };
    const Case cases[] = {
        {"cdn ending in / with release", [](ordered_json&) {}, "${base}/", Env::Body(), "/resources/release", "0.1.0"},
        {"cdn without /", [](ordered_json&) {}, "${base}/cdn", Env::Body(), "/cdnresources/release", "0.1.0"},
        {"no UPGRADE_PATH", [](ordered_json& j) { j.erase("UPGRADE_PATH"); }, "${base}/", Env::Body("null"),
         "/resources/", "0.1.0"},
        {"no BUILD_VERSION", [](ordered_json& j) { j.erase("BUILD_VERSION"); }, "${base}/",
         Env::Body("\"release\"", "null"), "/resources/release", std::nullopt},
        {"texts escaped", [](ordered_json& j) { j["UPGRADE_PATH"] = "b\"e ta/é"; }, "${base}/",
         Env::Body(R"("b\"e ta/é")"), "/resources/b\"e ta/é", "0.1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        ordered_json file = e.File();
        c.edit(file);
        e.WritePackaged(file.dump(2));
        e.vms->AddAnswer(devserver::VersionAnswer::Make(0, c.cdn, "${base}/global/", "1.0.0", "x"));
        e.Start();
        ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
        ASSERT_EQ(e.vms->Requests().size(), 1u);
        EXPECT_EQ(e.vms->Requests()[0].body, c.body);
        EXPECT_TRUE(e.vms->Requests()[0].valid);
        EXPECT_EQ(e.f.Globals().CDN, e.base + c.content);
        EXPECT_EQ(e.f.Globals().BuildVersion, c.buildVersion);
        EXPECT_TRUE(e.f.Is<CheckConfigState>());
    }
}

// Every failed try is one warning; three of them, 3 s of game time after each, end the check where it is.
TEST(CheckVMSStateTest, ThreeFailedTriesStopTheLauncherInThisState) {
    struct Case {
        const char* name;
        std::function<void(Env&)> setup;
        std::function<std::string(Env&)> error;  // the try's error text
        bool prefixOnly;                         // the text ends in the HTTP client's own words
        std::size_t posts;                       // requests the service receives (one per try, or none)
    };
    const auto vmsPrefix = [](Env& e) {
        return fmt::format("vmsUrl = {}, postData = {}", e.CheckUrl(), Env::Body());
    };
    const Case cases[] = {
        {"answer not JSON",
         [](Env& e) {
             devserver::VersionAnswer a;
             a.rawBody = "{not json";
             e.vms->AddAnswer(a);
         },
         [&](Env& e) { return "Request vms exception. " + vmsPrefix(e) + ", exception：InvalidDataError: not JSON: "; },
         true, 3},
        {"answer nested past the depth limit",
         [](Env& e) {
             devserver::VersionAnswer a;
             a.rawBody = "{\"urls\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"resCode\":0}";
             e.vms->AddAnswer(a);
         },
         [&](Env& e) { return "Request vms exception. " + vmsPrefix(e) + ", exception：InvalidDataError: not JSON: "; },
         true, 3},
        {"resCode as text",
         [](Env& e) { e.vms->AddAnswer(Answer({{"resCode", "2"}, {"urls", {{"cdn", "http://c/"}, {"global", "http://g/"}}}})); },
         [&](Env& e) {
             return "Request vms exception. " + vmsPrefix(e) +
                    ", exception：InvalidDataError: \"resCode\" is not a 32-bit integer: \"2\"";
         },
         false, 3},
        {"no urls", [](Env& e) { e.vms->AddAnswer(Answer({{"resCode", 0}})); },
         [&](Env& e) { return "Invalid vms response json. " + vmsPrefix(e) + R"(, vmsResponse = {"resCode":0})"; },
         false, 3},
        {"no global", [](Env& e) { e.vms->AddAnswer(Answer({{"resCode", 0}, {"urls", {{"cdn", "http://c/"}}}})); },
         [&](Env& e) {
             return "Invalid vms response json. " + vmsPrefix(e) + R"(, vmsResponse = {"resCode":0,"urls":{"cdn":"http://c/"}})";
         },
         false, 3},
        {"file:// cdn",
         [](Env& e) {
             e.vms->AddAnswer(Answer({{"resCode", 0}, {"urls", {{"cdn", "file:///etc/"}, {"global", "http://g/"}}}}));
         },
         [&](Env& e) {
             return "Invalid vms response json. " + vmsPrefix(e) +
                    R"(, vmsResponse = {"resCode":0,"urls":{"cdn":"file:///etc/","global":"http://g/"}})";
         },
         false, 3},
        {"path as global",
         [](Env& e) { e.vms->AddAnswer(Answer({{"resCode", 0}, {"urls", {{"cdn", "http://c/"}, {"global", "/etc/"}}}})); },
         [&](Env& e) {
             return "Invalid vms response json. " + vmsPrefix(e) +
                    R"(, vmsResponse = {"resCode":0,"urls":{"cdn":"http://c/","global":"/etc/"}})";
         },
         false, 3},
        {"status 500", [](Env& e) { e.vms->AddAnswer(Answer({{"resCode", 0}}, 500)); },
         [](Env& e) {
             return "Request vms failed. vmsUrl = " + e.CheckUrl() + ", result = ProtocolError, responseCode = 500, error = ";
         },
         true, 3},
        {"time-out",
         [](Env& e) {
             e.f.settings->VMSRequestTimeoutSeconds = 0.3f;
             auto a = devserver::VersionAnswer::Make(0, "${base}/", "${base}/global/");
             a.delaySeconds = 10;
             e.vms->AddAnswer(a);
         },
         [](Env& e) {
             return "Request vms failed. vmsUrl = " + e.CheckUrl() + ", result = ConnectionError, responseCode = 0, error = ";
         },
         true, 3},
        {"unreachable",
         [](Env& e) {
             ordered_json file = e.File();
             file["VMS_URL"] = fmt::format("http://127.0.0.1:{}", testsupport::ClosedPort());
             e.WritePackaged(file.dump());
         },
         [](Env&) { return std::string("Request vms failed. vmsUrl = http://127.0.0.1:"); }, true, 0},
        {"no file", [](Env& e) { std::filesystem::remove(e.PackagedPath()); },
         [](Env& e) {
             return "Get resversion config failed. filePath = " + e.PackagedPath() +
                    ", result = ConnectionError, responseCode = 0, error = ";
         },
         true, 0},
        {"empty file", [](Env& e) { e.WritePackaged(""); },
         [](Env& e) { return "Invalid resversion config. filePath = " + e.PackagedPath() + ", versionJson = "; }, false, 0},
        {"file not JSON", [](Env& e) { e.WritePackaged("VMS_URL=x"); },
         [](Env&) { return std::string("Load reversion and request vms exception. exception：InvalidDataError: not JSON: "); },
         true, 0},
        {"file an array", [](Env& e) { e.WritePackaged("[1]"); },
         [](Env&) {
             return std::string("Load reversion and request vms exception. exception：InvalidDataError: not a JSON object: [1]");
         },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        c.setup(e);
        const std::string error = c.error(e);
        auto matches = [&](const std::string& text) {
            return c.prefixOnly ? text.rfind(error, 0) == 0 : text == error;
        };
        e.Start();
        const std::string finalPrefix = "get remote config with error result, 3:";
        ASSERT_TRUE(e.f.RunUntil([&] {
            for (const auto& l : e.f.Lines())
                if (l.text.rfind(finalPrefix, 0) == 0) return true;
            return false;
        }));
        // Ten more seconds: nothing else happens.
        e.f.Frames(100);

        std::vector<LogLine> tries, finals;
        for (const auto& l : e.FromEnter()) {
            if (matches(l.text)) tries.push_back(l);
            if (l.text.rfind(finalPrefix, 0) == 0) finals.push_back(l);
        }
        ASSERT_EQ(tries.size(), 3u) << ::testing::PrintToString(e.f.Texts());
        for (const auto& t : tries) EXPECT_EQ(t.type, LogType::Warning) << t.text;
        // Each try starts 3 s after the previous failure; the final line follows the third wait.
        EXPECT_GE(tries[1].gameTime - tries[0].gameTime, 3.0 - 1e-6);
        EXPECT_GE(tries[2].gameTime - tries[1].gameTime, 3.0 - 1e-6);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].type, LogType::Warning);
        EXPECT_EQ(finals[0].text, finalPrefix + tries[2].text);
        EXPECT_GE(finals[0].gameTime - tries[2].gameTime, 3.0 - 1e-6);
        EXPECT_LE(finals[0].gameTime - tries[2].gameTime, 3.0 + 0.2);

        EXPECT_TRUE(e.f.Is<CheckVMSState>());
        EXPECT_FALSE(e.f.Has("CheckConfigState: Enter"));
        EXPECT_EQ(e.vms->Requests().size(), c.posts);
        EXPECT_EQ(e.f.Globals().GlobalUrl, std::nullopt);
        EXPECT_EQ(e.f.Globals().CDN, std::nullopt);
        EXPECT_TRUE(e.f.sdk->globalUrls.empty());
    }
}

TEST(CheckVMSStateTest, AnAnswerWithoutClusterKeepsThePlatformAndWarnsOnce) {
    Env e;
    engine::Preferences::SetString("LocalBiPlatform", "stored");
    e.vms->AddAnswer(devserver::VersionAnswer::Make(1, "${base}/", "${base}/global/", "1.0.0", std::nullopt));
    e.Start();
    ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
    EXPECT_TRUE(e.f.Is<CheckConfigState>());
    EXPECT_EQ(engine::Preferences::GetString("LocalBiPlatform"), "stored");
    EXPECT_EQ(e.f.sdk->platformIds, std::vector<std::string>{"filePlatform"});
    EXPECT_EQ(e.f.OfType(LogType::Warning),
              std::vector<std::string>{"[CheckVMSState] SetConfigFromVMS cluster_name not found in vms response"});
    EXPECT_EQ(e.f.Globals().GlobalUrl, e.base + "/global/");
}

TEST(CheckVMSStateTest, WithTheServiceOffTheFileAloneIsUsedAndNothingIsPosted) {
    Env e;
    e.f.settings->EnableVMS = false;
    e.Start();
    ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
    EXPECT_TRUE(e.f.Is<CheckConfigState>());
    EXPECT_TRUE(e.vms->Requests().empty());
    EXPECT_EQ(e.f.Globals().GlobalUrl, "http://file.example/global/");
    EXPECT_EQ(e.f.Globals().CDN, "http://file.example/cdn");
    EXPECT_EQ(e.f.Globals().VMSVersion, "1.0.0");
    EXPECT_EQ(e.f.Globals().BuildVersion, "0.1.0");
    EXPECT_EQ(e.Check().ResCode(), std::nullopt);
    EXPECT_TRUE(e.f.sdk->globalUrls.empty());
    EXPECT_EQ(e.f.sdk->platformIds, std::vector<std::string>{"filePlatform"});
    EXPECT_EQ(e.f.Count("Get resversion: url = " + e.PackagedPath()), 1);
    EXPECT_TRUE(e.f.Has("VMS is disabled, using local version config instead."));
    EXPECT_TRUE(e.f.Has("cdn url = http://file.example/cdn, global url = http://file.example/global/, version = 1.0.0"));
    EXPECT_TRUE(e.f.OfType(LogType::Warning).empty());
}

// The external file is read only when the switch is on and the file is there.
TEST(CheckVMSStateTest, TheExternalFileIsUsedOnlyWhenAllowedAndPresent) {
    struct Case {
        bool enabled;
        bool present;
        bool external;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                         Case{false, false, false}}) {
        SCOPED_TRACE(fmt::format("enabled {} present {}", c.enabled, c.present));
        Env e;
        e.f.settings->EnableVMS = false;
        e.f.settings->EnableExternalVMS = c.enabled;
        const auto externalPath = e.f.Data() / "Settings" / "resversion.json";
        if (c.present) {
            ordered_json file = e.File();
            file["urls"]["global"] = "http://external.example/";
            testsupport::WriteBytes(externalPath, file.dump());
        }
        e.Start();
        ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
        const std::string read = c.external ? externalPath.string() : e.PackagedPath();
        EXPECT_EQ(e.f.Count("Get resversion: url = " + read), 1);
        EXPECT_EQ(e.f.Globals().GlobalUrl, c.external ? "http://external.example/" : "http://file.example/global/");
    }
}

TEST(CheckVMSStateTest, TheSimulatePathCopiesThePackagedAddresses) {
    Env e;
    e.f.settings->EnableRemoteBundles = false;
    ordered_json file = e.File();
    file["PLATFORM"] = "dev";
    testsupport::WriteBytes(e.f.Packaged() / "Settings" / "resversion.json", file.dump());
    e.Start();
    ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
    EXPECT_TRUE(e.f.Is<CheckConfigState>());

    const std::vector<std::pair<std::string, LogType>> expected = {
        {"CheckVMSState: Enter", LogType::Log},
        {"EnableRemoteBundles is false", LogType::Log},
        {"resversionPath: " + (e.f.Packaged() / "Settings" / "resversion.json").string(), LogType::Log},
        {"Simulate GlobalUrl: http://file.example/global/, CDN: http://file.example/cdn, VMSVersion: 1.0.0", LogType::Log},
        {"SetPlatformId", LogType::Log},
        {"[CheckVMSState] Simulate LocalBiPlatform: dev", LogType::Log},
        {"CheckConfigState: Enter", LogType::Log},
    };
    // Up to the configuration state's Enter; its own work follows.
    auto lines = e.FromEnter();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == "CheckConfigState: Enter") {
            lines.resize(i + 1);
            break;
        }
    EXPECT_EQ(TextsAndTypes(lines), expected);
    EXPECT_EQ(e.f.Globals().CDN, "http://file.example/cdn");
    EXPECT_EQ(e.f.Globals().VMSVersion, "1.0.0");
    EXPECT_EQ(engine::Preferences::GetString("LocalBiPlatform"), "dev");
    EXPECT_EQ(e.f.sdk->platformIds, std::vector<std::string>{"dev"});
    EXPECT_TRUE(e.vms->Requests().empty());
}

TEST(CheckVMSStateTest, TheSimulatePathToleratesWhatItCannotUse) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        std::string line;                 // expected line (a prefix for the HTTP client's error)
        LogType type;
        bool globalsSet;
    };
    const Case cases[] = {
        {"no PLATFORM", R"({"urls":{"global":"http://g/","cdn":"http://c/"},"onlineVersion":"2"})",
         "[CheckVMSState] Simulate LocalBiPlatform PLATFORM not found in VMSConfig", LogType::Warning, true},
        {"no file", std::nullopt, "Failed to load resversion.json: ", LogType::Error, false},
        {"not a JSON object", "[1]", "Failed to load resversion.json: not a JSON object: [1]", LogType::Error, false},
        {"not JSON", "x", "Failed to load resversion.json: not JSON: ", LogType::Error, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        e.f.settings->EnableRemoteBundles = false;
        if (c.file) testsupport::WriteBytes(e.f.Packaged() / "Settings" / "resversion.json", *c.file);
        e.Start();
        ASSERT_TRUE(e.f.RunUntil([&] { return e.Left(); }));
        EXPECT_TRUE(e.f.Is<CheckConfigState>());
        int found = 0;
        for (const auto& l : e.f.Lines())
            if (l.text.rfind(c.line, 0) == 0 && l.type == c.type) ++found;
        EXPECT_EQ(found, 1) << ::testing::PrintToString(e.f.Texts());
        EXPECT_FALSE(engine::Preferences::HasKey("LocalBiPlatform"));
        EXPECT_TRUE(e.f.sdk->platformIds.empty());
        EXPECT_EQ(e.f.Globals().GlobalUrl.has_value(), c.globalsSet);
    }
}

TEST(CheckVMSStateTest, TheSimulatePathSkipsAGlobalUrlThatIsSet) {
    Env e;
    e.f.settings->EnableRemoteBundles = false;
    e.f.Globals().GlobalUrl = "http://set.example/";
    e.Start();
    e.f.Tick();  // the request made inside Enter runs at this frame's post-late update
    EXPECT_TRUE(e.f.Is<CheckConfigState>());
    for (const auto& t : e.f.Texts()) EXPECT_EQ(t.rfind("resversionPath", 0), std::string::npos) << t;
    EXPECT_EQ(e.f.Globals().GlobalUrl, "http://set.example/");
}

// The check outlives neither its controller nor its scene: an answer that comes late touches nothing.
TEST(CheckVMSStateTest, AnAnswerAfterTheControllerWentTouchesNothing) {
    Env e;
    auto a = devserver::VersionAnswer::Make(2, "${base}/", "${base}/global/", "1.0.0", "late");
    a.delaySeconds = 0.3;
    e.vms->AddAnswer(a);
    e.Start();
    ASSERT_TRUE(e.f.RunUntil([&] { return e.vms->Requests().size() == 1; }));
    engine::DestroyNow(&e.f.controller->Owner());
    const auto seen = e.f.Lines().size();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    e.f.RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(e.f.Lines().size(), seen) << ::testing::PrintToString(e.f.Texts());
    EXPECT_FALSE(e.f.Globals().GlobalUrl.has_value());
    EXPECT_FALSE(engine::Preferences::HasKey("LocalBiPlatform"));
}
