/*
 * Tests the older message path, in which one string is handed to every attached handler. Messages
 * enter through KovaSDKCallbacker directly or through a KovaSDKCallbackService scene object, which
 * passes them on once a callbacker has been set. The handler list, the set callbacker and the
 * scenes are shared by the process, so the fixture detaches and resets them after each test. Scene
 * messages wait for the frame loop, so the test that sends them has to tick it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "KovaTestSupport.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "engine/FrameLoop.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "common/Error.h"
#include "kovasdk/core/KovaSDKCallbacker.h"
#include "kovasdk/core/NativeSdk.h"
#include "platform/jni/StandIn.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using Handler = KovaSDKCallbacker::Handler;

namespace {

Handler Recording(kovatest::Record<std::string>& record, std::string tag) {
    // Each call makes a new shared pointer, and a handler is recognised by that pointer. The
    // record is captured by reference and must outlive the attachment; the tag is copied.
    return std::make_shared<KovaSDKCallbacker::OnKovaSDKRetEventHandler>(
        [&record, tag](const std::string& s) { record.Add(tag + ":" + s); });
}

class KovaSDKCallbackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        // With a manual clock, time moves in steps of 1/60 second and does not depend on how fast
        // the machine runs.
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(1.0 / 60));
    }
    void TearDown() override {
        // A handler left in the list would be called by later tests and would refer to records
        // that no longer exist. Removing one that a test has already detached changes nothing.
        for (auto& h : attached_) KovaSDKCallbacker::RemoveRetEvent(h);
        KovaSDKCallbackService::SetKovaSDKCallbacker(nullptr);
        engine::Scenes::Reset();
    }
    void Attach(const Handler& h) {
        KovaSDKCallbacker::AddRetEvent(h);
        // A handler attached twice is listed twice here, so TearDown removes both occurrences.
        attached_.push_back(h);
    }
    std::vector<Handler> attached_;
};

}  // namespace

TEST_F(KovaSDKCallbackerTest, MessageBeforeSetKovaSDKCallbackerIsDropped) {
    kovatest::Record<std::string> got;
    Attach(Recording(got, "h"));
    auto& service = engine::Scenes::CreateObject("svc").Add<KovaSDKCallbackService>();
    service.Callback("x");
    // "x" is dropped, not queued: after the callbacker is set, only "y" arrives.
    EXPECT_TRUE(got.Now().empty());
    KovaSDKCallbackService::SetKovaSDKCallbacker(&KovaSDKCallbacker::GetInstance());
    service.Callback("y");
    EXPECT_EQ(got.Now(), std::vector<std::string>{"h:y"});
    EXPECT_EQ(KovaSDKCallbackService::mKovaSDKCallbacker(), &KovaSDKCallbacker::GetInstance());
}

TEST_F(KovaSDKCallbackerTest, FailingHandlerStopsTheMessageWithOneInfoLine) {
    testsupport::LogCapture log;
    kovatest::Record<std::string> got;
    // Attached first, because handlers run in order and the failure has to come before the second
    // handler's turn.
    Attach(std::make_shared<KovaSDKCallbacker::OnKovaSDKRetEventHandler>(
        [](const std::string&) { throw foundation::InvalidDataError("bad message"); }));
    Attach(Recording(got, "second"));
    KovaSDKCallbacker::OnRet("m1");
    EXPECT_TRUE(got.Now().empty()) << "the handler after the failing one is not called";
    auto lines = log.Texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "KovaSDKCallbacker.OnRet:InvalidDataError: bad message");
    EXPECT_EQ(log.Texts(engine::LogType::Log).size(), 1u) << "info level";
    // OnRet catches and logs, while onRetEvent lets the exception through, so direct callers must
    // handle it.
    EXPECT_THROW(KovaSDKCallbacker::GetInstance().onRetEvent("m2"), foundation::InvalidDataError)
        << "onRetEvent has no guard";
}

TEST_F(KovaSDKCallbackerTest, HandlerAttachedTwiceRunsTwiceAndDetachRemovesOneOccurrence) {
    kovatest::Record<std::string> got;
    KovaSDKCallbacker::GetInstance().onRetEvent("nobody");  // nothing attached: nothing happens
    Handler a = Recording(got, "a"), b = Recording(got, "b");
    Attach(a);
    Attach(b);
    Attach(a);
    KovaSDKCallbacker::GetInstance().Callback("1");
    EXPECT_EQ(got.Now(), (std::vector<std::string>{"a:1", "b:1", "a:1"}));
    // The list is a, b, a. Removing the last a leaves a, b, which the order "a:2", "b:2" confirms;
    // removing the first would have given b before a.
    KovaSDKCallbacker::RemoveRetEvent(a);  // the last occurrence
    KovaSDKCallbacker::OnRet("2");
    // This handler has the same function and tag but a different pointer, so nothing is removed
    // and message 3 still reaches both.
    KovaSDKCallbacker::RemoveRetEvent(Recording(got, "a"));  // an equal function is not the same handler
    KovaSDKCallbacker::OnRet("3");
    EXPECT_EQ(got.Now(), (std::vector<std::string>{"a:1", "b:1", "a:1", "a:2", "b:2", "a:3", "b:3"}));
    KovaSDKCallbacker::RemoveRetEvent(a);
    KovaSDKCallbacker::RemoveRetEvent(b);
    EXPECT_EQ(KovaSDKCallbacker::RetEventCount(), 0u);
}

TEST_F(KovaSDKCallbackerTest, AttachAndDetachFromEightThreadsDuringDelivery) {
    std::atomic<long> permanentCalls{0};
    Attach(std::make_shared<KovaSDKCallbacker::OnKovaSDKRetEventHandler>(
        [&](const std::string&) { permanentCalls.fetch_add(1, std::memory_order_relaxed); }));
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    // The sender keeps delivering while the workers change the list, so additions and removals
    // fall into running deliveries.
    std::thread sender([&] {
        while (!stop.load()) {
            KovaSDKCallbacker::OnRet("tick");
            // Counted after OnRet returns, so the two totals match only once the sender has been
            // joined.
            delivered.fetch_add(1);
        }
    });
    std::vector<std::thread> workers;
    std::atomic<long> transientCalls{0};
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // The handler refers to transientCalls on this stack, which stays alive until the
                // sender has stopped. Its total depends on timing and is therefore not checked.
                auto h = std::make_shared<KovaSDKCallbacker::OnKovaSDKRetEventHandler>(
                    [&](const std::string&) { transientCalls.fetch_add(1, std::memory_order_relaxed); });
                KovaSDKCallbacker::AddRetEvent(h);
                // Attaching the same handler twice makes concurrent removal deal with duplicates
                // as well.
                KovaSDKCallbacker::AddRetEvent(h);
                KovaSDKCallbacker::RemoveRetEvent(h);
                KovaSDKCallbacker::RemoveRetEvent(h);
            }
        });
    for (auto& w : workers) w.join();
    // Set after the workers have finished, so deliveries go on for as long as the list is
    // changing.
    stop = true;
    sender.join();
    // The workers made 8 x 300 x 2 = 4800 attachments and as many removals, so the permanent
    // handler alone remains.
    EXPECT_EQ(KovaSDKCallbacker::RetEventCount(), 1u) << "every attach was matched by its detach";
    EXPECT_EQ(permanentCalls.load(), delivered.load()) << "each delivery ran the permanent handler once";
    KovaSDKCallbacker::OnRet("last");
    EXPECT_EQ(permanentCalls.load(), delivered.load() + 1);
}

TEST_F(KovaSDKCallbackerTest, ServiceInstanceIsTheLastWokenAndNullOnceDestroyed) {
    EXPECT_EQ(KovaSDKCallbackService::GetInstance(), nullptr);
    auto& first = engine::Scenes::CreateObject("a").Add<KovaSDKCallbackService>();
    EXPECT_EQ(KovaSDKCallbackService::GetInstance(), &first);
    auto& second = engine::Scenes::CreateObject("b").Add<KovaSDKCallbackService>();
    EXPECT_EQ(KovaSDKCallbackService::GetInstance(), &second);
    // A method name the service does not know is reported with false.
    EXPECT_FALSE(second.ReceiveMessage("Other", "x"));
    engine::DestroyNow(&second.Owner());
    // The first service still exists, but the instance does not fall back to it.
    EXPECT_EQ(KovaSDKCallbackService::GetInstance(), nullptr);
}

TEST_F(KovaSDKCallbackerTest, SceneMessageFromTheStandInReachesTheHandlers) {
    // The first answer is delayed by 5 ms and must still arrive before the second. The object name
    // has to match the scene object created below, since messages are addressed by name.
    platform::jni::standin::LoadScenario(json::parse(R"({"methods": {"recover": {"answers": [
        {"delay_ms": 5, "scene_message": {"object": "KovaSDKCallbacks", "method": "Callback", "text": "{\"code\":10003}"}},
        {"scene_message": {"object": "KovaSDKCallbacks", "method": "Callback", "text": "second"}}]}}})"));
    engine::Scenes::CreateObject("KovaSDKCallbacks").Add<KovaSDKCallbackService>();
    KovaSDKCallbackService::SetKovaSDKCallbacker(&KovaSDKCallbacker::GetInstance());
    kovatest::Record<std::string> got;
    std::atomic<bool> onMain{true};
    Attach(std::make_shared<KovaSDKCallbacker::OnKovaSDKRetEventHandler>([&](const std::string& s) {
        // Starts as true and is cleared by any call off the main thread, so one wrong delivery is
        // enough to fail the test.
        if (!engine::FrameLoop::IsMainThread()) onMain = false;
        got.Add(s);
    }));
    KovaSDK::NativeSdk::Instance().Call(KovaSDK::NativeSdk::kRecover);
    ASSERT_TRUE(platform::jni::standin::AwaitIdle(10s));
    EXPECT_TRUE(got.Now().empty()) << "scene messages are delivered by the frame loop";
    EXPECT_TRUE(testsupport::TickUntil([&] { return got.Now().size() == 2; }));
    EXPECT_EQ(got.Now(), (std::vector<std::string>{"{\"code\":10003}", "second"}));
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(platform::jni::standin::DeliveryErrors().empty());
}

TEST(KovaSDKCallbackService, StandInRefusesAMalformedSceneMessage) {
    // The rows are a scene message without text, one whose text is a number, and one combined with
    // a raw answer. They are refused when the scenario is loaded, so a mistake in a scenario shows
    // up before any call is made.
    const char* bad[] = {
        R"({"methods": {"recover": {"answers": [{"scene_message": {"object": "o", "method": "Callback"}}]}}})",
        R"({"methods": {"recover": {"answers": [{"scene_message": {"object": "o", "method": "m", "text": 5}}]}}})",
        R"({"methods": {"recover": {"answers": [{"raw": "x", "scene_message": {"object": "o", "method": "m", "text": "t"}}]}}})",
    };
    for (const char* scenario : bad) {
        SCOPED_TRACE(scenario);
        EXPECT_THROW(platform::jni::standin::LoadScenario(json::parse(scenario)), platform::jni::JavaException);
    }
}

TEST(KovaSDKCallbacker, CallbackCodesRunFrom10000To10043) {
    using C = KovaSDKCallbacker::CALLBACK_CODE;
    // Values spread over the range are pinned, so adding or removing an enumerator that shifts the
    // numbering shows up at the next one checked.
    EXPECT_EQ(static_cast<int>(C::CALLBACK_INIT_SUCCESS_CODE), 10000);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_SHARE_CANCEL_CODE), 10010);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_GAMEINFO_GAME_SERVER_CLOSED), 10015);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_BIND_THIRD_FAIL_CODE), 10020);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_REVIEW_CODE), 10030);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_LOGINVIEW_CODE), 10040);
    EXPECT_EQ(static_cast<int>(C::CALLBACK_FACEBOOK_GET_USERINFO_CODE), 10043);
    EXPECT_EQ(&KovaSDKCallbacker::GetInstance(), &KovaSDKCallbacker::GetInstance());
}
