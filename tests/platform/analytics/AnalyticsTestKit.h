#pragma once
// Shared by the analytics client tests: a data folder per test, a dev server with the event receivers, waits on
// what the receiver got, and a child process of the test binary for runs that must die or start afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace analyticstest {

using Json = nlohmann::ordered_json;

// Polls pred every 5 ms; false when `seconds` pass first.
inline bool WaitFor(const std::function<bool()>& pred, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The parsed bodies a channel received, oldest first.
inline std::vector<Json> Bodies(const devserver::EventReceiver& receiver, const std::string& channel) {
    std::vector<Json> out;
    for (const auto& e : receiver.Events(channel)) out.push_back(Json::parse(e.body));
    return out;
}

// Every record of a channel's bodies (member `list` of each body), oldest first.
inline std::vector<Json> Records(const devserver::EventReceiver& receiver, const std::string& channel,
                                 const std::string& list) {
    std::vector<Json> out;
    for (const auto& body : Bodies(receiver, channel))
        for (const auto& r : body.at(list)) out.push_back(r);
    return out;
}

inline std::optional<std::string> Header(const devserver::ReceivedEvent& e, const std::string& name) {
    for (const auto& [k, v] : e.headers)
        if (k == name) return v;
    return std::nullopt;
}

// A data folder of its own (preferences, queue files) and a running receiver.
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::SetPersistentDataPath(data.Str());
        engine::Preferences::Reload();
        receiver = &server.Emplace<devserver::EventReceiver>();
        server.Start();
    }

    std::string QueueFile(const std::string& name) const { return data / ("analytics/" + name + ".jsonl"); }

    testsupport::TempDir data{"lantern-analytics"};
    devserver::DevServer server;
    devserver::EventReceiver* receiver = nullptr;
};

// This test binary run again as "--child MODE ARGS..." (the modes are in AnalyticsMain.cpp).
using testsupport::Child;
using testsupport::FinishChild;
using testsupport::KillChild;
using testsupport::StartChild;
using testsupport::WaitForLine;

}  // namespace analyticstest
