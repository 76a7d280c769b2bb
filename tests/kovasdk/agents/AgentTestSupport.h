#pragma once
// What the agents' tests share: a fixture over the stand-in, and the journal's view of one call.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/PackagedResources.h"
#include "platform/jni/Java.h"
#include "platform/jni/StandIn.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace agenttest {

using json = nlohmann::ordered_json;

// The journal form of a callback proxy argument.
inline const json kCallback = {{"callback", "com.vaskel.kovasdk.callback.QDCommonCallback"}};

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        platform::jni::standin::ResetScenario();
        platform::jni::standin::ClearJournal();
    }
    void TearDown() override {
        EXPECT_TRUE(platform::jni::standin::AwaitIdle(std::chrono::seconds(10)));
        EXPECT_EQ(platform::jni::standin::DeliveryErrors(), json::array());
    }
};

// A resources folder of its own holding the module configuration.
class ConfiguredTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        engine::PackagedResources::SetResourcesPath(resources_.Str());
    }
    void TearDown() override {
        StandInTest::TearDown();
        engine::PackagedResources::SetResourcesPath("");
    }
    void Configure(const json& config) {
        testsupport::WriteBytes(resources_.Path() / "ModuleConfigOverseasAndroid.json", config.dump());
    }

    testsupport::TempDir resources_;
};

// The journal's calls other than getInstance and the order bean's, as [method, args].
inline json SdkCalls() {
    json out = json::array();
    for (const auto& e : platform::jni::standin::Journal())
        if (e["class"] != "QDOrderInfoBean" && e["method"] != "getInstance") out.push_back({e["method"], e["args"]});
    return out;
}

inline std::string JavaThreadName() {
    return platform::jni::JavaClass("java.lang.Thread")
        .CallStatic<platform::jni::JavaObject>("currentThread")
        .Call<std::string>("getName");
}

}  // namespace agenttest
