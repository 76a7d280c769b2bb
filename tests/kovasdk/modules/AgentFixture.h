#pragma once
// Agents against real clients: a loopback dev server with the event receivers, an SNTP responder, fresh
// persistent-data and resources folders, and the module configuration written from JSON.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "devserver/NtpResponder.h"
#include "engine/App.h"
#include "engine/PackagedResources.h"
#include "platform/analytics/AdjustClient.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/GravityClient.h"
#include "support/Files.h"
#include "support/FrameTest.h"
#include "support/TempDir.h"

namespace modules_test {

using Json = nlohmann::ordered_json;

class AgentFixture : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        engine::App::SetPersistentDataPath(data_.Str());
        engine::PackagedResources::SetResourcesPath(resources_.Str());
        events_ = &server_.Emplace<devserver::EventReceiver>();
        server_.Start();
        ntp_.Start();
        platform::analytics::AnalyticsSettings settings;
        settings.adjust_url = server_.BaseUrl();
        settings.gravity_url = server_.BaseUrl();
        settings.ntp_server = ntp_.Address();
        settings.ntp_timeout_ms = 300;
        platform::analytics::AnalyticsSettings::Set(settings);
    }
    void TearDown() override {
        platform::analytics::AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
        platform::analytics::AdjustClient::Shutdown(std::chrono::milliseconds(0));
        platform::analytics::GravityClient::Shutdown(std::chrono::milliseconds(0));
        engine::PackagedResources::SetResourcesPath("");
        FrameTest::TearDown();
    }

    void Configure(const Json& config) {
        testsupport::WriteBytes(resources_.Path() / "ModuleConfigOverseasAndroid.json", config.dump());
    }
    // One "ThinkingData" entry with these instances (receiver: the dev server).
    static Json ThinkingData(const std::vector<std::pair<std::string, bool>>& instances, const std::string& url,
                             bool enableLog = false) {
        Json list = Json::array();
        for (const auto& [appId, errorTracker] : instances) {
            Json instance = {{"app_id", appId}, {"server_url", url}};
            if (errorTracker) instance["is_error_tracker"] = true;
            list.push_back(instance);
        }
        return {{"name", "ThinkingData"}, {"params", {{"instances", list}, {"is_enable_log", enableLog}}}};
    }

    // The bodies received on a channel, parsed.
    std::vector<Json> Bodies(const std::string& channel) const {
        std::vector<Json> out;
        for (const auto& event : events_->Events(channel)) out.push_back(Json::parse(event.body));
        return out;
    }
    // Every analytics record the receiver got for appId, in arrival order.
    std::vector<Json> AnalyticsRecords(const std::string& appId) const {
        std::vector<Json> out;
        for (const auto& body : Bodies("analytics"))
            if (body["app_id"] == appId)
                for (const auto& record : body["events"]) out.push_back(record);
        return out;
    }
    // "type:event" of each record.
    static std::vector<std::string> Names(const std::vector<Json>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r["type"].get<std::string>() + ":" + r["event"].get<std::string>());
        return out;
    }
    // The records of the attribution channel ("adjust", "gravity"), in arrival order.
    std::vector<Json> Records(const std::string& channel) const {
        std::vector<Json> out;
        for (const auto& body : Bodies(channel))
            for (const auto& record : body["records"]) out.push_back(record);
        return out;
    }

    testsupport::TempDir data_;
    testsupport::TempDir resources_;
    devserver::DevServer server_;
    devserver::EventReceiver* events_ = nullptr;
    devserver::NtpResponder ntp_;
};

}  // namespace modules_test
