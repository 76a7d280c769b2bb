// The analytics subcommand: the analytics and attribution agents from the module factories, as the SDK
// builds them, tracking a few events and flushing them.
// Usage: lantern-sdk-sample analytics --resources DIR --data-dir DIR [--event NAME]... [--adjust-event TOKEN]
//            [--wait-ms N]
//   Prints "distinct id: <id>", flushes for at most N ms (default 2000) and prints "kept <count>": the
//   records still waiting (they stay in the data folder and go with a later run). Exit code 0, 2 for a usage
//   error, 1 for a failure. The engine log goes to stderr.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/Value.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"
#include "platform/analytics/AdjustClient.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/GravityClient.h"

namespace {

using platform::analytics::AdjustClient;
using platform::analytics::AnalyticsClient;
using platform::analytics::GravityClient;

int Usage() {
    std::cerr << "usage: lantern-sdk-sample analytics --resources DIR --data-dir DIR [--event NAME]... "
                 "[--adjust-event TOKEN] [--wait-ms N]\n";
    return 2;
}

int Run(const std::vector<std::string>& events, const std::string& adjustEvent, int waitMs) {
    engine::FrameLoop::BindMainThread();
    auto analytics = KovaSDK::Modules::Analytics::AnalyticsAgentFactory::GetInstance();
    if (!analytics) {
        std::cerr << "lantern-sdk-sample: the module configuration lists no analytics agent\n";
        return 1;
    }
    auto attribution = KovaSDK::Modules::Attribution::AttributionAgentFactory::GetInstance();

    common::Dictionary properties{{"source", "lantern-sdk-sample"}};
    for (const auto& name : events) analytics->Track(name, &properties);
    if (!adjustEvent.empty()) {
        if (!attribution) {
            std::cerr << "lantern-sdk-sample: the module configuration lists no attribution agent\n";
            return 1;
        }
        attribution->Track("sample_event", adjustEvent, &properties);
    }
    std::cout << "distinct id: " << analytics->GetDistinctID() << std::endl;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::size_t kept = AnalyticsClient::FlushAndWait(std::chrono::milliseconds(waitMs));
    AdjustClient::Flush();
    GravityClient::Flush();
    while ((AdjustClient::Kept() > 0 || GravityClient::Kept() > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kept += AdjustClient::Kept() + GravityClient::Kept();
    std::cout << "kept " << kept << std::endl;

    AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
    AdjustClient::Shutdown(std::chrono::milliseconds(0));
    GravityClient::Shutdown(std::chrono::milliseconds(0));
    return 0;
}

}  // namespace

int RunAnalyticsSample(int argc, char** argv) {
    std::vector<std::string> events;
    std::string adjustEvent;
    bool haveResources = false, haveData = false;
    int waitMs = 2000;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--resources") {
            engine::PackagedResources::SetResourcesPath(value);
            haveResources = true;
        } else if (option == "--data-dir") {
            engine::App::SetPersistentDataPath(value);
            haveData = true;
        } else if (option == "--event") {
            events.push_back(value);
        } else if (option == "--adjust-event") {
            adjustEvent = value;
        } else if (option == "--wait-ms") {
            try {
                std::size_t used = 0;
                waitMs = std::stoi(value, &used);
                if (used != value.size() || waitMs < 0) return Usage();
            } catch (const std::exception&) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    if (!haveResources || !haveData) return Usage();
    try {
        return Run(events, adjustEvent, waitMs);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        std::cerr << "lantern-sdk-sample: " << e.what() << "\n";
        return 1;
    }
}
