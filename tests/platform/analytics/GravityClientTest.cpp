/*
 * Drives the static Gravity client against a local receiver and checks what it sends, when it
 * sends it and how it reports back. Tracked records pass through a queue file and arrive in
 * batches on the "gravity" channel, while user initialisation is a request of its own on
 * "gravity-user" whose outcome reaches a callback on another thread. The client's state is shared
 * by the whole process, so the address must be set before Start, and each test has to shut the
 * client down for the next one.
 */
#include "platform/analytics/GravityClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "AnalyticsTestKit.h"
#include "common/Error.h"
#include "common/Files.h"
#include "engine/FrameLoop.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "support/LogCapture.h"
#include "support/Net.h"

namespace {

using namespace std::chrono_literals;
using analyticstest::Json;
using analyticstest::WaitFor;
using platform::analytics::AnalyticsSettings;
using platform::analytics::GravityClient;
using platform::analytics::GravityHost;
using RunMode = GravityClient::RunMode;

// Records which callback ran, on which thread and how often. The callbacks run on the sender's
// thread while the test polls, so the mutex guards every field, and a test that sees the count at
// 1 also sees the values stored with it.
struct Answer : platform::analytics::InitializeCallback {
    std::mutex m;
    std::optional<std::string> failed;
    std::optional<common::Dictionary> succeeded;
    std::thread::id thread;
    int calls = 0;
    void onFailed(const std::string& errorMsg) override {
        std::lock_guard lock(m);
        failed = errorMsg;
        thread = std::this_thread::get_id();
        ++calls;
    }
    void onSuccess(const common::Dictionary& responseJson) override {
        std::lock_guard lock(m);
        succeeded = responseJson;
        thread = std::this_thread::get_id();
        ++calls;
    }
    int Calls() {
        std::lock_guard lock(m);
        return calls;
    }
};

class GravityClientTest : public analyticstest::ReceiverTest {
protected:
    void SetUp() override {
        // The base class starts the server, and only then is there an address to hand to the
        // settings.
        ReceiverTest::SetUp();
        SetGravityUrl(server.BaseUrl());
    }
    void TearDown() override {
        // Runs before the fixture's server and data folder are destroyed, so the client does not
        // outlive what it uses. A zero limit means no waiting for unsent records.
        GravityClient::Shutdown(0ms);
        engine::Scenes::Reset();
    }
    // Replaces the settings as a whole, so every field but the address goes back to its default.
    // The url is the server's root; the client adds the path.
    static void SetGravityUrl(std::string url) {
        AnalyticsSettings settings;
        settings.gravity_url = std::move(url);
        AnalyticsSettings::Set(settings);
    }
    std::vector<Json> Received() { return analyticstest::Records(*receiver, "gravity", "records"); }
};

// A refused Start leaves the client stopped. An event tracked in that state is dropped with a
// warning and is not held back for a later Start.
TEST_F(GravityClientTest, StartNeedsATokenAndAClientId) {
    EXPECT_THROW(GravityClient::Start("", "cid", RunMode::Normal, "base_channel"), common::ArgumentMissingError);
    EXPECT_THROW(GravityClient::Start("tok", "", RunMode::Normal, "base_channel"), common::ArgumentMissingError);
    EXPECT_FALSE(GravityClient::IsStarted());

    testsupport::LogCapture log;
    GravityClient::Track("early", {});
    EXPECT_TRUE(log.Has(engine::LogType::Warning, "[GravityEngine] track before Start: dropped"));
    EXPECT_EQ(GravityClient::Kept(), 0u);
}

// One call of each kind gives four records in call order. The token may appear in the request
// header but neither in the body nor in the queue file, and the client id stands both beside the
// list and in each record.
TEST_F(GravityClientTest, RecordsGoInBatchesWithTheAccessTokenInItsHeaderOnly) {
    GravityClient::Start("access-5555", "cid-1", RunMode::Normal, "base_channel");
    GravityClient::BindTaAccount("acc", "dist");
    GravityClient::TrackAppRegister();
    GravityClient::Track("level", {{"n", 3}});
    GravityClient::TrackPay(12, "USD", "order-1", "", "card");
    GravityClient::Flush();
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 4; }));

    auto event = receiver->Events("gravity").front();
    EXPECT_EQ(event.path, "/attribution/gravity");
    EXPECT_EQ(analyticstest::Header(event, "Access-Token"), "access-5555");
    EXPECT_EQ(event.body.find("access-5555"), std::string::npos);
    EXPECT_EQ(Json::parse(event.body)["client_id"], "cid-1");
    EXPECT_EQ(common::ReadWholeFile(QueueFile("gravity")).find("access-5555"), std::string::npos);

    auto r = Received();
    EXPECT_EQ(r[0]["type"], "bind");
    EXPECT_EQ(r[0]["account_id"], "acc");
    EXPECT_EQ(r[0]["distinct_id"], "dist");
    EXPECT_EQ(r[1]["type"], "register");
    EXPECT_EQ(r[2]["type"], "track");
    EXPECT_EQ(r[2]["event"], "level");
    // An event's own values are nested under "properties", while the fields of a payment lie
    // directly in its record.
    EXPECT_EQ(r[2]["properties"], (Json{{"n", 3}}));
    EXPECT_EQ(r[3]["type"], "pay");
    EXPECT_EQ(r[3]["amount"], 12);
    EXPECT_EQ(r[3]["pay_type"], "USD");
    EXPECT_EQ(r[3]["order_id"], "order-1");
    EXPECT_EQ(r[3]["pay_reason"], "");
    EXPECT_EQ(r[3]["pay_method"], "card");
    for (const auto& rec : r) {
        EXPECT_EQ(rec["client_id"], "cid-1");
        EXPECT_EQ(rec["channel"], "base_channel");
    }
}

TEST_F(GravityClientTest, DebugModeSendsAtOnce) {
    GravityClient::Start("tok", "cid", RunMode::Debug, "base_channel");
    GravityClient::Track("now", {});
    // The limit is below the queue's two-second timer and nothing calls Flush, so only debug mode
    // can meet it.
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 1; }, 1.5));
}

// Each row pairs an answer with the callback it must lead to. A 200 is not enough for success: the
// body must also be a JSON object.
TEST_F(GravityClientTest, UserInitialisationIsAnsweredOnTheSenderThread) {
    struct Row {
        const char* name;
        int status;  // 0: no receiver
        std::string body;
        std::optional<std::string> failure;  // start of onFailed's text; none: onSuccess
    };
    const Row rows[] = {
        {"success", 200, R"({"user_id":"u-1","new":true})", std::nullopt},
        {"server error", 500, R"({"error":"down"})", "HTTP 500: {\"error\":\"down\"}"},
        {"not an object", 200, "[1,2]", "the answer is not a JSON object: [1,2]"},
        {"no receiver", 0, "", "no answer: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops the client of the row before, so that Start takes up the address set for this one.
        GravityClient::Shutdown(0ms);
        receiver->Clear();
        if (row.status) {
            receiver->SetAnswer("gravity-user", row.status, row.body);
            SetGravityUrl(server.BaseUrl());
        } else {
            SetGravityUrl("http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
        }
        GravityClient::Start("tok", "cid", RunMode::Normal, "base_channel");
        auto answer = std::make_shared<Answer>();
        GravityClient::Initialize("acc-1", "nick", 3, "acc-1", false, answer);
        ASSERT_TRUE(WaitFor([&] { return answer->Calls() == 1; }, 10));
        // Held to the end of the row because the fields below are read directly and not through
        // Calls.
        std::lock_guard lock(answer->m);
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        if (row.failure) {
            ASSERT_TRUE(answer->failed);
            // A match at position 0 makes this a prefix test, needed because the text after "no
            // answer: " is not fixed.
            EXPECT_EQ(answer->failed->rfind(*row.failure, 0), 0u) << *answer->failed;
        } else {
            ASSERT_TRUE(answer->succeeded);
            EXPECT_EQ(*answer->succeeded, (common::Dictionary{{"user_id", "u-1"}, {"new", true}}));
        }
        if (row.status) {
            auto sent = receiver->Events("gravity-user");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].path, "/attribution/gravity/user");
            EXPECT_EQ(analyticstest::Header(sent[0], "Access-Token"), "tok");
            // The parsed body keeps its key order, so the comparison pins the order of the fields
            // as well as their values.
            EXPECT_EQ(Json::parse(sent[0].body).dump(),
                      R"({"client_id":"acc-1","nickname":"nick","version":3,"open_id":"acc-1","enable_sync_attribution":false,"channel":"base_channel"})");
        }
    }
}

// The callback has run by the time Initialize returns, so there is no polling here, and no request
// is made.
TEST_F(GravityClientTest, InitialisationBeforeStartFailsAtOnce) {
    auto answer = std::make_shared<Answer>();
    GravityClient::Initialize("acc", "", 0, "acc", false, answer);
    ASSERT_EQ(answer->Calls(), 1);
    EXPECT_EQ(answer->failed, "GravityEngine is not started");
    EXPECT_TRUE(receiver->Events().empty());
}

// Loading "Game" replaces "Boot", yet the host object is still found because it now belongs to the
// persistent scene.
TEST_F(GravityClientTest, TheHostSurvivesSceneLoadsAndFlushesWhenDestroyed) {
    engine::FrameLoop::BindMainThread();
    engine::Scenes::RegisterBuilder("Boot", [](engine::Scene& scene) {
        scene.CreateObject("GravityEngine").Add<GravityHost>();
    });
    engine::Scenes::RegisterBuilder("Game", [](engine::Scene&) {});
    engine::Scenes::Load("Boot");
    engine::Scenes::Load("Game");
    engine::SceneObject* host = engine::Scenes::FindObject("GravityEngine");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->GetScene()->IsPersistent());

    GravityClient::Start("tok", "cid", RunMode::Normal, "base_channel");
    GravityClient::Track("queued", {});
    auto start = std::chrono::steady_clock::now();
    // The test never calls Flush itself, so destroying the host is what sends the queued event.
    // The client must stay alive long enough afterwards to finish the request.
    engine::DestroyNow(host);
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 1; }, 3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "sent by the flush, not by the 2 s timer";
}

}  // namespace
