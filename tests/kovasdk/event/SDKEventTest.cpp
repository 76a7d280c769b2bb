#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/Error.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/event/EventCode.h"
#include "kovasdk/core/event/SDKEvent.h"
#include "platform/analytics/AnalyticsClient.h"
#include "support/LogCapture.h"
#include "support/Net.h"
#include "support/TempDir.h"

using namespace KovaSDK::Core::Runtime::Event;
using Json = nlohmann::ordered_json;
using platform::analytics::AnalyticsClient;

TEST(EventCodeTest, FiftyRecordsCodedByPosition) {
    const auto& all = EventCode::All();
    ASSERT_EQ(all.size(), 50u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->code(), static_cast<int>(i + 1));
    EXPECT_EQ(all[0], &EventCode::INIT);
    EXPECT_EQ(EventCode::INIT.description(), "init");
    EXPECT_EQ(EventCode::LOGIN.code(), 2);
    EXPECT_EQ(EventCode::RE_LOGIN.code(), 3);
    EXPECT_EQ(EventCode::RE_LOGIN.description(), "relogin");
    EXPECT_EQ(EventCode::PAY.code(), 10);
    EXPECT_EQ(EventCode::GET_REMAINING_TIME.code(), 35);
    EXPECT_EQ(EventCode::GET_REMAINING_TIME.description(), "get_remaining_time");
    EXPECT_EQ(EventCode::SET_CUSTOMER_SERVICE_USER_INFO.description(), "set_customer_service_user_info");
    EXPECT_EQ(EventCode::REGISTER.code(), 50);
    EXPECT_EQ(EventCode::REGISTER.description(), "register");
}

TEST(SDKEventTest, RecordsAndTheirJson) {
    struct Row {
        const char* name;
        Json result;
        Json expected;  // GetJson(); "result" filled from the input
    };
    const Json ok{{"code", 1}, {"msg", "success"}};
    const Json minus{{"code", -1}};
    const Json noCode{{"msg", "m"}};
    const Json all{{"trace_id", "t-1"},
                   {"net_time", 120},
                   {"event_description", "d"},
                   {"backend_message", "m"},
                   {"backend_code", 1006},
                   {"native_code", "n7"},
                   {"code", 10},
                   {"msg", "x"}};
    const Json empties{{"native_code", ""}, {"trace_id", ""}};
    const Json nonAscii{{"msg", "成功"}, {"code", 1}};
    const Row rows[] = {
        {"init success", ok, {{"event_code", "1"}, {"code", 1}, {"result", ok.dump(2)}}},
        {"code -1 is left out", minus, {{"event_code", "1"}, {"result", minus.dump(2)}}},
        {"no code", noCode, {{"event_code", "1"}, {"result", noCode.dump(2)}}},
        {"every field, in the record's order",
         all,
         {{"event_code", "1"},
          {"code", 10},
          {"result", all.dump(2)},
          {"native_code", "n7"},
          {"backend_code", "1006"},
          {"backend_message", "m"},
          {"event_description", "d"},
          {"net_time", "120"},
          {"trace_id", "t-1"}}},
        {"empty texts are left out", empties, {{"event_code", "1"}, {"result", empties.dump(2)}}},
        {"non-ASCII kept unescaped",
         nonAscii,
         {{"event_code", "1"}, {"code", 1}, {"result", "{\n  \"msg\": \"成功\",\n  \"code\": 1\n}"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SDKEvent e(EventCode::INIT, row.result);
        EXPECT_EQ(e.GetJson().dump(), row.expected.dump());
    }
    SDKEvent init(EventCode::INIT, ok);
    EXPECT_EQ(init.eventName, "init");
    EXPECT_EQ(init.eventCode, "1");
    EXPECT_EQ(init.kovaCode, 1);
    EXPECT_EQ(init.kovaMsg, "success");
    EXPECT_EQ(*init.kovaResult, "{\n  \"code\": 1,\n  \"msg\": \"success\"\n}");

    SDKEvent none(EventCode::LOGIN, Json());
    EXPECT_EQ(none.GetJson(), Json::object());
    EXPECT_EQ(none.kovaCode, -1);
    EXPECT_FALSE(none.eventName.has_value());
}

TEST(SDKEventTest, ACodeThatIsNoIntegerThrows) {
    for (const Json& code : {Json("1"), Json(nullptr), Json(1.5), Json(true), Json(4294967296LL)}) {
        SCOPED_TRACE(code.dump());
        EXPECT_THROW(SDKEvent(EventCode::PAY, Json{{"code", code}}), foundation::InvalidDataError);
    }
}

class KovaTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::SetPersistentDataPath(dir_.Str());
        engine::Preferences::Reload();
        setenv("LANTERN_THINKING_URL", ("http://127.0.0.1:" + std::to_string(testsupport::ClosedPort())).c_str(), 1);
        KovaSDK::Core::Runtime::Config::SDKConfig::ReloadThinkingForTesting();
    }
    void TearDown() override { AnalyticsClient::Shutdown(std::chrono::milliseconds(200)); }
    testsupport::TempDir dir_;
};

TEST_F(KovaTrackerTest, TrackReachesTheDefaultProject) {
    KovaTracker::init();
    const std::string project = KovaSDK::Core::Runtime::Config::SDKConfig::THINKING_APPID();
    ASSERT_TRUE(AnalyticsClient::HasInstance(project));
    SDKEvent(EventCode::LOGIN, Json{{"code", 1}, {"backend_code", 1006}}).Track();
    auto journal = AnalyticsClient::Journal(project);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["event"], "login");
    EXPECT_EQ(journal[0]["properties"]["event_code"], "2");
    EXPECT_EQ(journal[0]["properties"]["code"], 1);
    EXPECT_EQ(journal[0]["properties"]["backend_code"], "1006");

    // An event made from a null result has no name: refused with one warning, nothing sent.
    testsupport::LogCapture log;
    SDKEvent(EventCode::LOGIN, Json()).Track();
    EXPECT_EQ(AnalyticsClient::Journal(project).size(), 1u);
    EXPECT_EQ(log.Texts(engine::LogType::Warning).size(), 1u);
    EXPECT_TRUE(log.Has(engine::LogType::Warning, "KovaTracker.track"));
}

TEST_F(KovaTrackerTest, TheEmptyAppIdIsTheFirstProjectInitialised) {
    AnalyticsClient::Init("game-project", "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
    KovaTracker::init();
    SDKEvent(EventCode::PAY, Json{{"code", 1}}).Track();
    EXPECT_EQ(AnalyticsClient::Journal("game-project").size(), 1u);
    EXPECT_TRUE(AnalyticsClient::Journal(KovaSDK::Core::Runtime::Config::SDKConfig::THINKING_APPID()).empty());
}
