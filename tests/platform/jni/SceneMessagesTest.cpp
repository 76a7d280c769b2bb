/*
 * Follows messages sent to named scene objects, from Java's native method or straight from C++,
 * through a queue to the component that handles them. Sending only queues; delivery happens on the
 * main thread when FrameLoop ticks, so each test ticks before it reads results. Messages that
 * cannot be delivered leave a warning, which the fixture captures.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JniTestSupport.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "platform/jni/Java.h"
#include "platform/jni/SceneMessages.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"

using namespace platform::jni;

namespace {

struct Received {
    std::string method, text;
    bool onMain;
    std::optional<engine::Stage> stage;
};

class Receiver : public engine::Component {
public:
    // Points at a vector local to the test, and must be set before a tick can deliver a message
    // here, since ReceiveMessage does not check for null.
    std::vector<Received>* out = nullptr;
    bool ReceiveMessage(const std::string& method, const std::string& argument) override {
        // Returning false reports the message as unhandled, which leads to the second warning
        // checked in the last test.
        if (method != "OnNative") return false;
        // Thread and stage are sampled at delivery, since neither can be recovered once the tick
        // is over.
        out->push_back({method, argument, engine::IsMainThread(), engine::FrameLoop::Instance().CurrentStage()});
        return true;
    }
};

class SceneMessagesTest : public testsupport::FrameTest {
protected:
    std::vector<std::string> Warnings() { return log_.Texts(engine::LogType::Warning); }

    testsupport::LogCapture log_;
};

TEST_F(SceneMessagesTest, JavaMessageReachesTheNamedObjectOnTheMainThreadAtUpdate) {
    std::vector<Received> got;
    engine::Scenes::CreateObject("NativeReceiver").Add<Receiver>().out = &got;
    const std::string text = "payload \xF0\x9F\x98\x80 {\"code\":1}";

    // Sent from a thread that is not the main thread, through the Java native method.
    std::thread([&] { JavaClass("engine.bridge.SceneMessages").CallStatic("send", "NativeReceiver", "OnNative", text); })
        .join();
    EXPECT_TRUE(got.empty());  // nothing runs before the main thread's next update

    engine::FrameLoop::Instance().Tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, text);
    EXPECT_TRUE(got[0].onMain);
    EXPECT_EQ(got[0].stage, engine::Stage::Update);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SceneMessagesTest, MessagesKeepTheirOrder) {
    std::vector<Received> got;
    engine::Scenes::CreateObject("NativeReceiver").Add<Receiver>().out = &got;
    // Queued directly from C++, so this covers the queue's order without a Java call.
    for (int i = 0; i < 5; ++i) SceneMessages::Queue("NativeReceiver", "OnNative", std::to_string(i));
    engine::FrameLoop::Instance().Tick();
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].text, std::to_string(i));
}

TEST_F(SceneMessagesTest, MessageWithoutAReceiverIsDroppedWithAWarning) {
    std::vector<Received> got;
    engine::Scenes::CreateObject("NativeReceiver").Add<Receiver>().out = &got;
    // Fails at the object lookup. The next message finds its object but no component that takes
    // OnOther, so the two cover both ways of being dropped.
    JavaClass("engine.bridge.SceneMessages").CallStatic("send", "Nobody", "OnNative", "secret");
    SceneMessages::Queue("NativeReceiver", "OnOther", "x");
    engine::FrameLoop::Instance().Tick();

    EXPECT_TRUE(got.empty());
    auto warnings = Warnings();
    // Fatal because both entries are indexed below; they come in the order the messages were
    // queued.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("no scene object is named \"Nobody\""), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("secret"), std::string::npos) << "message text must not be logged";
    EXPECT_NE(warnings[1].find("no component of \"NativeReceiver\" handles it"), std::string::npos) << warnings[1];
}

}  // namespace
