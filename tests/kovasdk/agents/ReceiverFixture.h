#pragma once
// The real analytics and attribution agents against the in-process dev server's receivers, with the stand-in.
#include <chrono>

#include "AgentFixture.h"
#include "platform/jni/StandIn.h"

namespace agenttest {

class ReceiverTest : public modules_test::AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        platform::jni::standin::ResetScenario();
        platform::jni::standin::ClearJournal();
    }
    void TearDown() override {
        EXPECT_TRUE(platform::jni::standin::AwaitIdle(std::chrono::seconds(10)));
        AgentFixture::TearDown();
    }
};

}  // namespace agenttest
