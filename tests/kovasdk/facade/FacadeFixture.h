#pragma once
// The facade over the real SDK layer: the real JVM with the native SDK stand-in, a resources folder with the
// app's module configuration and test SDK settings, a fresh data folder and log capture.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../KovaTestSupport.h"
#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "devserver/NtpResponder.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "engine/Preferences.h"
#include "kovasdk/KovaSdkManager.h"
#include "platform/analytics/AdjustClient.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/GravityClient.h"
#include "platform/jni/StandIn.h"
#include "support/Files.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace facadetest {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace standin = platform::jni::standin;

inline constexpr const char* kAppId = "FACADETEST01";
inline constexpr const char* kAppKey = "FACADEKEY0123456";

inline json DefaultSettings() {
    return {{"KOVA_APP_ID", kAppId},
            {"KOVA_APP_KEY", kAppKey},
            {"KOVA_API_URL", "https://api.facade.test/"},
            {"KOVA_USER_PROTOCOL_URL", "https://www.facade.test/marketing/legal/user-en.html"},
            {"KOVA_PRIVACY_PROTOCOL_URL", "https://www.facade.test/marketing/legal/private-en.html"}};
}

// The app's shipped module configuration.
inline json ShippedModules() {
    return json::parse(testsupport::ReadBytes(LANTERN_TEST_APP_RESOURCES "/ModuleConfigOverseasAndroid.json"));
}

// Sets an environment variable for the test's life.
class ScopedEnv {
public:
    // The last argument makes setenv replace a value that is already there. That value is not
    // kept: the destructor unsets the name, so an object for the same name must not be nested in
    // another.
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_.c_str()); }
    // A copy's destructor would unset the variable while the first object is still meant to hold
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
};

struct InitAnswer {
    std::vector<std::string> successes, failures;
};

class FacadeTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(data.Str());
        // Must follow SetPersistentDataPath, so that the preferences are read from this test's
        // folder and not carried over from the one before.
        engine::Preferences::Reload();
        engine::PackagedResources::SetResourcesPath(resources.Str());
        WriteResource("KovaSdkSettings.json", DefaultSettings().dump(2));
        WriteResource("ModuleConfigOverseasAndroid.json", ShippedModules().dump(2));
        engine::Device::SetModel("Pixel Facade");
        engine::Device::SetOperatingSystem("Android OS 14 / API-34");
        standin::ResetScenario();
        standin::ClearJournal();
        standin::SetCurrentActivityLocale("en-US");
        events = &server.Emplace<devserver::EventReceiver>();
        server.Start();
        ntp.Start();
        // The server and the responder are started before their addresses are read, here and in
        // the settings below.
        receiverEnv = std::make_unique<ScopedEnv>("LANTERN_ANALYTICS_RECEIVER", server.BaseUrl());
        platform::analytics::AnalyticsSettings settings;
        settings.adjust_url = server.BaseUrl();
        settings.gravity_url = server.BaseUrl();
        settings.ntp_server = ntp.Address();
        settings.ntp_timeout_ms = 300;
        platform::analytics::AnalyticsSettings::Set(settings);
    }
    void TearDown() override {
        // Comes first so that answers still under way are delivered, and any error they cause is
        // recorded, before DeliveryErrors is compared below.
        EXPECT_TRUE(standin::AwaitIdle(10s));
        if (HasFailure())
            for (const auto& line : log.Lines()) std::fprintf(stderr, "log: %s\n", line.text.c_str());
        EXPECT_EQ(standin::DeliveryErrors(), json::array());
        // The server is a member and is destroyed after TearDown returns, so the clients stop
        // while their address still exists.
        platform::analytics::AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
        platform::analytics::AdjustClient::Shutdown(std::chrono::milliseconds(0));
        platform::analytics::GravityClient::Shutdown(std::chrono::milliseconds(0));
        FrameTest::TearDown();
        engine::PackagedResources::SetResourcesPath("");
        engine::Device::SetModel("");
        engine::Device::SetOperatingSystem("");
    }

    void WriteResource(const std::string& name, const std::string& text) {
        testsupport::WriteBytes(resources.Path() / name, text);
    }
    void RemoveResource(const std::string& name) { std::filesystem::remove(resources.Path() / name); }
    // The shipped configuration with the listed modules' agent lists emptied.
    void WithoutModules(const std::vector<std::string>& modules) {
        // Starts from the shipped file, not from the one in the resources folder, so a second call
        // undoes the first. Call it before Init, which reads the file. A name that is not in the
        // configuration is added as a new key without an error.
        json config = ShippedModules();
        for (const auto& m : modules) config[m] = json::array();
        WriteResource("ModuleConfigOverseasAndroid.json", config.dump(2));
    }
    // Replaces the scenario's methods (the rest keep the default).
    static void Scenario(json methods) { standin::LoadScenario({{"inherit_default", true}, {"methods", std::move(methods)}}); }
    // Wraps one native answer for Scenario: a code of 3 with the default delay becomes {"answers":
    // [{"delay_ms": 5, "answer": {"code": 3}}]}.
    static json Answer(json answer, int delayMs = 5) { return {{"answers", {{{"delay_ms", delayMs}, {"answer", std::move(answer)}}}}}; }

    // Tests call this again and again and rely on getting the same component, for example to read
    // the open id that an earlier Login call stored.
    KovaSdkManager& Sdk() { return KovaSdkManager::CreateInstance(); }

    // Runs InitSDK and waits for every answer.
    InitAnswer Init() {
        kovatest::Record<std::pair<bool, std::string>> answers;
        Sdk().InitSDK([&](const std::string& m) { answers.Add({true, m}); },
                      [&](const std::string& m) { answers.Add({false, m}); });
        // Ends at the first answer. The idle wait after it gives a second, unwanted answer time to
        // arrive and show up in the result, and keeps the record alive while the callbacks still
        // refer to it.
        answers.WaitFor(1);
        EXPECT_TRUE(standin::AwaitIdle(10s));
        InitAnswer out;
        for (const auto& [ok, message] : answers.Now()) (ok ? out.successes : out.failures).push_back(message);
        return out;
    }
    // The journal is cleared at the end, so later CallCount checks start from zero; the captured
    // log is kept. A failed ASSERT leaves just this helper, and the calling test goes on.
    void InitOk() {
        auto answer = Init();
        ASSERT_EQ(answer.successes, std::vector<std::string>{"Success"});
        ASSERT_TRUE(answer.failures.empty());
        standin::ClearJournal();
    }
    static std::size_t CallCount(const std::string& method) { return standin::Calls(method).size(); }
    bool Idle() { return standin::AwaitIdle(10s); }

    // Every captured line that holds the text.
    std::vector<std::string> LinesWith(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& t : log.Texts())
            if (t.find(part) != std::string::npos) out.push_back(t);
        return out;
    }

    testsupport::TempDir data{"lantern-facade-data"};
    testsupport::TempDir resources{"lantern-facade-resources"};
    // The facade's own warnings ("[KovaSDK] ...").
    std::vector<std::string> KovaWarnings() const {
        std::vector<std::string> out;
        for (const auto& t : log.Texts(engine::LogType::Warning))
            if (t.rfind("[KovaSDK] ", 0) == 0) out.push_back(t);
        return out;
    }
    // Every analytics record the receiver holds, in arrival order.
    std::vector<json> AnalyticsRecords() const {
        // One request body carries a batch of records under "events"; the batches are joined into
        // one flat list.
        std::vector<json> out;
        for (const auto& event : events->Events("analytics")) {
            json body = json::parse(event.body);
            for (const auto& record : body["events"]) out.push_back(record);
        }
        return out;
    }
    // The track records of one event, once `count` of them have arrived (records reach the queue on the
    // client's own thread: flush until they are in), or what came within 10 s.
    std::vector<json> Tracked(const std::string& event, std::size_t count = 1) const {
        // Parses all received requests anew on each poll. After the wait it runs once more, so the
        // result can hold more or fewer records than `count`, and callers have to check the size
        // themselves.
        auto matching = [&] {
            std::vector<json> out;
            for (auto& r : AnalyticsRecords())
                if (r["type"] == "track" && r["event"] == event) out.push_back(r);
            return out;
        };
        kovatest::Eventually([&] {
            platform::analytics::AnalyticsClient::FlushAndWait(std::chrono::milliseconds(200));
            return matching().size() >= count;
        });
        return matching();
    }

    testsupport::LogCapture log;
    devserver::DevServer server;
    // Points into `server`, which holds the receiver; set in SetUp.
    devserver::EventReceiver* events = nullptr;
    devserver::NtpResponder ntp;
    std::unique_ptr<ScopedEnv> receiverEnv;
};

}  // namespace facadetest
