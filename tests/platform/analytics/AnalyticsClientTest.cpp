/*
 * Drives the static AnalyticsClient end to end: a test creates instances with Init, tracks,
 * flushes and reads back the batches a local HTTP receiver took. FlushAndWait returns how many
 * records are still unsent, so 0 means the received events can be compared at once, while a plain
 * Flush needs a WaitFor poll. Instances are addressed by app id and share one receiver, so helpers
 * tag each event with the app id of its batch. Shutdown followed by a new Init plays the part of a
 * restart, with stored preferences and queued records carrying over.
 */
#include "platform/analytics/AnalyticsClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AnalyticsTestKit.h"
#include "common/Error.h"
#include "devserver/NtpResponder.h"
#include "engine/App.h"
#include "engine/Scenes.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/NetworkError.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "support/Net.h"

namespace {

using namespace std::chrono_literals;
using analyticstest::Json;
using analyticstest::WaitFor;
using platform::analytics::AnalyticsClient;
using platform::analytics::AnalyticsSettings;
using platform::analytics::Mode;
using platform::analytics::Properties;
using platform::analytics::TrackStatus;
namespace AutoTrack = platform::analytics::AutoTrack;

class AnalyticsClientTest : public analyticstest::ReceiverTest {
protected:
    void TearDown() override { AnalyticsClient::Shutdown(0ms); }

    // Every event the receiver got, with the app id of its batch as "_app".
    std::vector<Json> Events() {
        std::vector<Json> out;
        // Flattens the batches in the order they are returned, so tests can index events by call
        // order however the client split them up.
        for (const auto& body : analyticstest::Bodies(*receiver, "analytics"))
            for (auto e : body.at("events")) {
                e["_app"] = body.at("app_id");
                out.push_back(std::move(e));
            }
        return out;
    }
    // An empty app selects the events of all instances. User records carry no event name and
    // appear as "".
    std::vector<std::string> EventNames(const std::string& app = "") {
        std::vector<std::string> out;
        for (const auto& e : Events())
            if (app.empty() || e["_app"] == app) out.push_back(e["event"]);
        return out;
    }
    std::string Base() { return server.BaseUrl(); }
};

TEST_F(AnalyticsClientTest, PostsEventsWithPresetsSuperDynamicAndOwnPropertiesLaterWinning) {
    AnalyticsClient::Init("app-1", Base());
    AnalyticsClient::Login("acc-7");
    AnalyticsClient::SetSuperProperties({{"level", 1}, {"vip", false}});
    // The key "level" is set at three levels: 1 as a super property, 2 as a dynamic one and 3 in
    // the Track call. The value 3 must win, while "vip" and "dyn" pass through untouched.
    AnalyticsClient::SetDynamicSuperProperties([] { return Properties{{"level", 2}, {"dyn", "d"}}; });
    AnalyticsClient::Track("buy", {{"level", 3}, {"item", "sword"}});
    AnalyticsClient::Flush();
    ASSERT_TRUE(WaitFor([&] { return Events().size() == 1; }));

    auto bodies = analyticstest::Bodies(*receiver, "analytics");
    ASSERT_EQ(bodies.size(), 1u);
    std::vector<std::string> bodyKeys;
    for (auto it = bodies[0].begin(); it != bodies[0].end(); ++it) bodyKeys.push_back(it.key());
    EXPECT_EQ(bodyKeys, (std::vector<std::string>{"app_id", "events"}));
    EXPECT_EQ(receiver->Events("analytics")[0].path, "/analytics/batch");

    Json e = bodies[0]["events"][0];
    // Json keeps insertion order, so comparing the key lists checks the order as well as the set:
    // "type" stands before "event", which a sorted object would not give.
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "event", "event_id", "time", "zone_offset", "distinct_id",
                                              "account_id", "properties"}));
    EXPECT_EQ(e["type"], "track");
    EXPECT_EQ(e["event"], "buy");
    // The pattern is that of a random (version 4) UUID: a fixed 4 opens the third group and one of
    // 8, 9, a or b opens the fourth.
    EXPECT_TRUE(std::regex_match(e["event_id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_TRUE(std::regex_match(e["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
    EXPECT_TRUE(e["zone_offset"].is_number());
    EXPECT_EQ(e["distinct_id"], AnalyticsClient::GetDistinctId("app-1"));
    EXPECT_EQ(e["account_id"], "acc-7");

    std::vector<std::string> propertyKeys;
    for (auto it = e["properties"].begin(); it != e["properties"].end(); ++it) propertyKeys.push_back(it.key());
    // "level" stands where the super properties put it, ahead of "vip", although its value came
    // from the Track call: overriding replaces the value and not the position.
    EXPECT_EQ(propertyKeys, (std::vector<std::string>{"#device_id", "#os", "#os_version", "#device_model",
                                                      "#system_language", "#app_version", "level", "vip", "dyn",
                                                      "item"}));
    EXPECT_EQ(e["properties"]["level"], 3);
    EXPECT_EQ(e["properties"]["#device_id"], engine::Device::UniqueIdentifier());
    EXPECT_EQ(e["properties"]["#os"], "Android");
    EXPECT_EQ(e["properties"]["#system_language"], engine::App::SystemLanguage());

    auto presets = AnalyticsClient::GetPresetProperties("app-1");
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->Keys(), (std::vector<std::string>{"#device_id", "#os", "#os_version", "#device_model",
                                                         "#system_language", "#app_version"}));
    // An unknown app id gives an empty result, not the presets of the default instance.
    EXPECT_FALSE(AnalyticsClient::GetPresetProperties("unknown"));
}

TEST_F(AnalyticsClientTest, TheFirstInstanceIsTheDefaultAndUnknownAppIdsAreIgnoredWithOneWarning) {
    AnalyticsClient::Init("first", Base());
    AnalyticsClient::Init("second", Base());
    EXPECT_EQ(AnalyticsClient::DefaultAppId(), "first");
    // An empty app id stands for the default instance, whereas an unknown one gives an empty
    // distinct id.
    EXPECT_EQ(AnalyticsClient::GetDistinctId(""), AnalyticsClient::GetDistinctId("first"));
    EXPECT_NE(AnalyticsClient::GetDistinctId("first"), AnalyticsClient::GetDistinctId("second"));
    EXPECT_EQ(AnalyticsClient::GetDistinctId("nobody"), "");

    testsupport::LogCapture log;
    AnalyticsClient::Track("to-default");
    AnalyticsClient::Track("to-second", {}, "second");
    AnalyticsClient::Track("lost", {}, "nobody-1234");
    AnalyticsClient::Track("lost", {}, "nobody-1234");
    // Two ignored calls with the same id log one warning. The id is masked except for its last
    // four characters: "nobody-1234" has 11, so seven stars precede "1234".
    EXPECT_EQ(log.Texts(engine::LogType::Warning),
              std::vector<std::string>{"[Analytics] no instance for app id \"*******1234\": the call is ignored"});
    EXPECT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    EXPECT_EQ(EventNames("first"), std::vector<std::string>{"to-default"});
    EXPECT_EQ(EventNames("second"), std::vector<std::string>{"to-second"});
}

TEST_F(AnalyticsClientTest, DistinctIdAccountAndSuperPropertiesOutliveTheRun) {
    AnalyticsClient::Init("app", Base());
    std::string id = AnalyticsClient::GetDistinctId("app");
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    AnalyticsClient::Login("acc", "app");
    AnalyticsClient::SetSuperProperties({{"a", 1}, {"b", "x"}}, "app");
    // The second call merges into the first: a becomes 2, b stays and c is added. Unsetting b then
    // leaves {a: 2, c: true}, which the next run must find.
    AnalyticsClient::SetSuperProperties({{"a", 2}, {"c", true}}, "app");
    AnalyticsClient::UnsetSuperProperty("b", "app");
    AnalyticsClient::Shutdown(0ms);
    // Reloading the preferences makes the following Init depend on what was stored, not on values
    // left in memory.
    engine::Preferences::Reload();

    AnalyticsClient::Init("app", Base());
    EXPECT_EQ(AnalyticsClient::GetDistinctId("app"), id);
    EXPECT_EQ(AnalyticsClient::GetAccountId("app"), "acc");
    EXPECT_EQ(AnalyticsClient::GetSuperProperties("app"), (Properties{{"a", 2}, {"c", true}}));

    AnalyticsClient::Identify("chosen-id", "app");
    AnalyticsClient::Logout("app");
    AnalyticsClient::ClearSuperProperties("app");
    // No app id is given, so this goes to the default, which after the shutdown is the newly
    // created "app".
    AnalyticsClient::Track("after");
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["distinct_id"], "chosen-id");
    // Logging out leaves the account field in the record with an empty value.
    EXPECT_EQ(events[0]["account_id"], "");
    EXPECT_FALSE(events[0]["properties"].contains("a"));
    AnalyticsClient::Shutdown(0ms);
    // Second restart: the chosen id must persist, and so must the removals, or the old account and
    // super properties would come back.
    engine::Preferences::Reload();
    AnalyticsClient::Init("app", Base());
    EXPECT_EQ(AnalyticsClient::GetDistinctId("app"), "chosen-id");
    EXPECT_EQ(AnalyticsClient::GetAccountId("app"), "");
    EXPECT_TRUE(AnalyticsClient::GetSuperProperties("app").Empty());
}

TEST_F(AnalyticsClientTest, UserRecordsCarryOnlyTheirOwnProperties) {
    AnalyticsClient::Init("app", Base());
    // Set only to prove that super properties are added to tracked events and not to user records.
    AnalyticsClient::SetSuperProperties({{"super", 1}});
    AnalyticsClient::UserSet({{"name", "ann"}});
    AnalyticsClient::UserSetOnce({{"first_seen", "today"}});
    AnalyticsClient::UserAdd({{"coins", 5}});
    AnalyticsClient::UserDelete();
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    struct Row {
        const char* type;
        Json properties;
    };
    // The rows follow the order of the calls above, as records are matched by index. A deletion
    // still carries a properties object, which is empty.
    const Row rows[] = {{"user_set", {{"name", "ann"}}},
                        {"user_setOnce", {{"first_seen", "today"}}},
                        {"user_add", {{"coins", 5}}},
                        {"user_del", Json::object()}};
    auto events = Events();
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].type);
        EXPECT_EQ(events[i]["type"], rows[i].type);
        EXPECT_EQ(events[i]["event"], "");
        EXPECT_EQ(events[i]["properties"], rows[i].properties);
    }
}

TEST_F(AnalyticsClientTest, TimeEventAddsTheDurationToTheNextSuchEventOnly) {
    AnalyticsClient::Init("app", Base());
    AnalyticsClient::TimeEvent("level");
    std::this_thread::sleep_for(120ms);
    // An event of another name must not use up the running timer. The first "level" takes it, and
    // the second finds none.
    AnalyticsClient::Track("other");
    AnalyticsClient::Track("level");
    AnalyticsClient::Track("level");
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    auto events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0]["properties"].contains("#duration"));
    ASSERT_TRUE(events[1]["properties"].contains("#duration"));
    double seconds = events[1]["properties"]["#duration"];
    // The duration is in seconds. sleep_for waits at least 120 ms, which makes the lower bound
    // firm; the upper one is wide to allow for a slow machine.
    EXPECT_GE(seconds, 0.12);
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(events[2]["properties"].contains("#duration"));
}

TEST_F(AnalyticsClientTest, TrackStatusPausesStopsSavesOrResumes) {
    struct Row {
        TrackStatus status;
        std::vector<std::string> sent;  // after a flush
        // Counts the named events only; the check below adds one for the user record under
        // SaveOnly, giving 3.
        std::size_t kept;
    };
    // Pause still sends what was queued earlier and drops what comes later. Stop discards the
    // queued record as well. SaveOnly keeps everything and sends nothing.
    const Row rows[] = {
        {TrackStatus::Pause, {"before"}, 0},
        {TrackStatus::Stop, {}, 0},
        {TrackStatus::SaveOnly, {}, 2},
        {TrackStatus::Normal, {"before", "after"}, 0},
    };
    for (const auto& row : rows) {
        // Each status gets its own app id, because the receiver is shared and keeps the events of
        // earlier rows.
        std::string app = std::string("app-") + platform::analytics::ToString(row.status);
        SCOPED_TRACE(app);
        AnalyticsClient::Init(app, Base());
        // No flush comes between this call and the status change, so "before" is meant to be still
        // queued when the new status takes effect.
        AnalyticsClient::Track("before", {}, app);
        AnalyticsClient::SetTrackStatus(row.status, app);
        EXPECT_EQ(AnalyticsClient::GetTrackStatus(app), row.status);
        AnalyticsClient::Track("after", {}, app);
        AnalyticsClient::UserSet({{"x", 1}}, app);
        // The result is not checked, since under SaveOnly the queue cannot drain and records
        // remain.
        AnalyticsClient::FlushAndWait(1s);
        std::this_thread::sleep_for(50ms);
        std::vector<std::string> sent;
        for (const auto& e : Events())
            if (e["_app"] == app) sent.push_back(e["event"]);
        std::vector<std::string> expected = row.sent;
        if (row.status == TrackStatus::Normal) expected.push_back("");  // the user record
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(AnalyticsClient::Kept(app), row.kept + (row.status == TrackStatus::SaveOnly ? 1 : 0));
    }
    // Saved records go once the status is normal again.
    AnalyticsClient::SetTrackStatus(TrackStatus::Normal, "app-SaveOnly");
    AnalyticsClient::Flush("app-SaveOnly");
    // Three records: "before", "after" and the unnamed user record, still in call order.
    ASSERT_TRUE(WaitFor([&] { return EventNames("app-SaveOnly").size() == 3; }));
    EXPECT_EQ(EventNames("app-SaveOnly"), (std::vector<std::string>{"before", "after", ""}));
}

TEST_F(AnalyticsClientTest, DebugModeSendsEachEventAtOnce) {
    AnalyticsClient::Init("dbg", Base(), Mode::Debug);
    auto start = std::chrono::steady_clock::now();
    // There is no flush here: in debug mode the event has to leave by itself.
    AnalyticsClient::Track("now");
    // The poll may last longer than the limit checked next, so a late event fails on its time and
    // not as a missing one.
    ASSERT_TRUE(WaitFor([&] { return Events().size() == 1; }, 3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(AnalyticsClientTest, TheReceiverSettingOverridesEveryServerUrl) {
    ::setenv("LANTERN_ANALYTICS_RECEIVER", Base().c_str(), 1);
    // Nothing listens at this address, so the event can arrive only through the override. The
    // variable is set just around Init, which shows that the instance holds on to the address it
    // got then.
    AnalyticsClient::Init("elsewhere", "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
    ::unsetenv("LANTERN_ANALYTICS_RECEIVER");
    AnalyticsClient::Track("redirected");
    EXPECT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"redirected"});
}

TEST_F(AnalyticsClientTest, TracksFromManyThreadsArriveOnceEach) {
    AnalyticsClient::Init("app", Base());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // The pair (t, i) is unique to each call, which lets the receiving side tell a
            // duplicate from a separate event.
            for (int i = 0; i < 100; ++i) AnalyticsClient::Track("e", {{"t", t}, {"i", i}});
        });
    // All Track calls must have returned before the flush, or its count could miss records still
    // to come.
    for (auto& th : threads) th.join();
    ASSERT_EQ(AnalyticsClient::FlushAndWait(10s), 0u);
    // Both sizes are needed: 8 threads times 100 events give 800 received, and 800 distinct pairs
    // show that no duplicate hides a loss.
    std::set<std::pair<int, int>> seen;
    for (const auto& e : Events()) seen.emplace(e["properties"]["t"], e["properties"]["i"]);
    EXPECT_EQ(Events().size(), 800u);
    EXPECT_EQ(seen.size(), 800u);
}

TEST_F(AnalyticsClientTest, AutomaticEventsStartInstallAndScenes) {
    AnalyticsClient::Init("auto", Base());
    // This instance never enables automatic events and must stay empty, which shows that the
    // setting belongs to one app id.
    AnalyticsClient::Init("plain", Base());
    // The builders do nothing; they are registered so that the two paths can be loaded.
    engine::Scenes::RegisterBuilder("Assets/Scenes/Level1.scene", [](engine::Scene&) {});
    engine::Scenes::RegisterBuilder("Assets/Scenes/Level2.scene", [](engine::Scene&) {});
    AnalyticsClient::EnableAutoTrack(AutoTrack::All, {{"channel", "test"}}, "auto");
    engine::Scenes::Load("Assets/Scenes/Level1.scene");
    engine::Scenes::Load("Assets/Scenes/Level2.scene");
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    // Loading Level2 first unloads Level1, so the unload event stands between the two loads. The
    // install event comes before the start event.
    EXPECT_EQ(EventNames("auto"), (std::vector<std::string>{"#app_install", "#app_start", "#scene_loaded",
                                                            "#scene_unloaded", "#scene_loaded"}));
    EXPECT_TRUE(EventNames("plain").empty());
    auto events = Events();
    ASSERT_EQ(events.size(), 5u);
    for (const auto& e : events) EXPECT_EQ(e["properties"]["channel"], "test") << e.dump();
    // The scene name is the file name without folder and extension: "Assets/Scenes/Level1.scene"
    // becomes "Level1".
    EXPECT_EQ(events[2]["properties"]["#scene_name"], "Level1");
    EXPECT_EQ(events[3]["properties"]["#scene_name"], "Level1");
    EXPECT_EQ(events[4]["properties"]["#scene_name"], "Level2");

    // A later run of the same installation starts again but does not install again.
    AnalyticsClient::Shutdown(0ms);
    // Forgets the events of the first run, so that the names below come from the second alone.
    receiver->Clear();
    AnalyticsClient::Init("auto", Base());
    AnalyticsClient::EnableAutoTrack(AutoTrack::AppStart | AutoTrack::AppInstall, {}, "auto");
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    EXPECT_EQ(EventNames("auto"), std::vector<std::string>{"#app_start"});
    // Scene registrations belong to the engine and not to the fixture, so they would otherwise
    // reach later tests.
    engine::Scenes::Reset();
}

TEST_F(AnalyticsClientTest, EnableAutoTrackRefusesAMissingAppIdOrReceiver) {
    AnalyticsClient::Init("no-url", "");
    // Even after an Init with an empty id, enabling automatic events for "" must be refused;
    // unlike Track, it does not fall back to the default instance.
    AnalyticsClient::Init("", Base());
    struct Row {
        const char* appId;
        const char* message;
    };
    // Ids in messages are masked up to their last four characters: "unknown-app" has 11, which
    // gives seven stars and "-app", and "no-url" has 6, which gives two stars and "-url".
    const Row rows[] = {
        {"", "EnableAutoTrack: the app id is missing"},
        {"unknown-app", "EnableAutoTrack: no instance was initialised for app id \"*******-app\""},
        {"no-url", "EnableAutoTrack: app id \"**-url\" has no server_url"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.appId);
        // A plain try block is used because the exact message is compared, not just the exception
        // type.
        try {
            AnalyticsClient::EnableAutoTrack(AutoTrack::All, {}, row.appId);
            ADD_FAILURE() << "no error";
        } catch (const common::ArgumentMissingError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST_F(AnalyticsClientTest, AppEndIsTrackedAndFlushedWhenTheAppExits) {
    AnalyticsClient::Init("app", Base());
    AnalyticsClient::EnableAutoTrack(AutoTrack::AppEnd, {}, "app");
    AnalyticsClient::Track("last");
    auto start = std::chrono::steady_clock::now();
    // No flush is called in this test, and the receiver is read right afterwards without polling.
    // The exit notification itself therefore has to send both records before it returns, within
    // the time limit below.
    engine::App::NotifyExit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"last", "#app_end"}));
    EXPECT_EQ(AnalyticsClient::Kept("app"), 0u);
}

TEST_F(AnalyticsClientTest, ACrashIsRecordedByTheDyingRunAndSentByTheNext) {
    // The child gets an address where nothing listens, so its crash record cannot be sent and has
    // to stay on disk.
    std::string down = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    // The child works in this test's own data directory, which is how the next run finds its
    // queue.
    auto child = analyticstest::StartChild({"crash", data.Str(), down});
    // The child prints "ready" only after crash tracking is enabled, just before it throws.
    ASSERT_TRUE(analyticstest::WaitForLine(child, "ready"));
    // An uncaught exception in a thread ends in std::terminate and abort; FinishChild reports the
    // ending signal as a negative exit code.
    EXPECT_EQ(analyticstest::FinishChild(child).exitCode, -SIGABRT);

    // The same app id as in the child picks up its queue. Automatic events are not enabled here,
    // so the crash record can only come from the earlier run.
    AnalyticsClient::Init("crash-app", Base());
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "#app_crash");
    EXPECT_EQ(events[0]["properties"]["build"], "child");
    EXPECT_EQ(events[0]["properties"]["#app_crash_reason"], "the child gives up");
}

TEST_F(AnalyticsClientTest, CalibrationShiftsEventTimesByTheServersOffset) {
    devserver::NtpResponder ntp;
    ntp.Start();
    ntp.SetOffset(std::chrono::hours(3));
    AnalyticsClient::CalibrateTimeWithNtp(ntp.Address());
    // Three hours are 3 * 3600 * 1000 = 10,800,000 ms; 200 ms are allowed for the exchange and for
    // clock reads.
    EXPECT_NEAR(static_cast<double>(AnalyticsClient::TimeOffsetMillis()), 3 * 3600 * 1000.0, 200);
    EXPECT_EQ(ntp.Requests(), 1);

    // The instance is created after the calibration and still gets shifted times, so the offset is
    // shared by the client and not held per instance.
    AnalyticsClient::Init("app", Base());
    AnalyticsClient::Track("shifted");
    ASSERT_EQ(AnalyticsClient::FlushAndWait(5s), 0u);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    std::tm tm{};
    std::string text = events[0]["time"];
    // The format stops at the seconds; strptime accepts the milliseconds left over in the text.
    ASSERT_TRUE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm));
    // A value of -1 lets mktime work out whether daylight saving applies. With the 0 from the
    // initialiser the result could be an hour off in summer.
    tm.tm_isdst = -1;
    auto shifted = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    auto ahead = std::chrono::duration_cast<std::chrono::seconds>(shifted - std::chrono::system_clock::now());
    // The event time should lie 10,800 s ahead of the real clock. The 5 s cover the time spent
    // sending and the dropped milliseconds.
    EXPECT_NEAR(static_cast<double>(ahead.count()), 3 * 3600.0, 5);
}

TEST_F(AnalyticsClientTest, CalibrationFailuresAreNetworkErrorsAndKeepTheOffset) {
    devserver::NtpResponder ntp;
    ntp.Start();
    // A first successful calibration sets an offset other than zero, so a failure that reset it
    // would be noticed.
    ntp.SetOffset(60s);
    AnalyticsClient::CalibrateTimeWithNtp(ntp.Address());
    auto offset = AnalyticsClient::TimeOffsetMillis();
    // Apart from the short timeout these are defaults, so no NTP server is configured and the row
    // with an empty host has nothing to fall back on.
    AnalyticsSettings settings;
    settings.ntp_timeout_ms = 300;
    AnalyticsSettings::Set(settings);

    struct Row {
        const char* name;
        devserver::NtpResponder::Behaviour behaviour;
        std::string host;
        const char* messageHas;
        // True only for the silent server; the other failures must be reported without waiting for
        // the timeout.
        bool takesTheTimeout;
    };
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    const Row rows[] = {
        {"silence", devserver::NtpResponder::Behaviour::Silence, ntp.Address(), "no answer from NTP server", true},
        {"garbage", devserver::NtpResponder::Behaviour::Garbage, ntp.Address(), "not an answer", false},
        {"nothing listens", devserver::NtpResponder::Behaviour::Answer, closed, "NTP server", false},
        {"no host", devserver::NtpResponder::Behaviour::Answer, "", "no NTP server configured", false},
        {"bad name", devserver::NtpResponder::Behaviour::Answer, "[::1", "is not a host name", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // This matters only to rows that use the responder's address; the closed port, the empty
        // host and the bad name never reach it.
        ntp.SetBehaviour(row.behaviour);
        auto start = std::chrono::steady_clock::now();
        try {
            AnalyticsClient::CalibrateTimeWithNtp(row.host);
            ADD_FAILURE() << "no error";
        } catch (const platform::analytics::NetworkError& e) {
            EXPECT_NE(std::string(e.what()).find(row.messageHas), std::string::npos) << e.what();
        }
        auto took = std::chrono::steady_clock::now() - start;
        if (row.takesTheTimeout) {
            // Slightly under the configured 300 ms, to leave room for timer rounding.
            EXPECT_GE(took, 290ms);
            EXPECT_LT(took, 1000ms);
        } else {
            // Below the 300 ms timeout, so an error that was merely waited out would fail here.
            EXPECT_LT(took, 250ms);
        }
        EXPECT_EQ(AnalyticsClient::TimeOffsetMillis(), offset);
    }
}

TEST_F(AnalyticsClientTest, ParsePropertiesTakesJsonObjectsOnly) {
    EXPECT_EQ(AnalyticsClient::ParseProperties(R"({"a":1,"b":"x"})"), (Properties{{"a", 1}, {"b", "x"}}));
    // Valid JSON that is not an object, text that is not JSON and empty text are all refused with
    // the same error type.
    for (const char* text : {"[1]", "1", "not json", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AnalyticsClient::ParseProperties(text), common::InvalidDataError);
    }
}

TEST_F(AnalyticsClientTest, AnInstanceWithoutServerUrlKeepsItsEvents) {
    AnalyticsClient::Init("quiet", "");
    AnalyticsClient::Track("kept");
    // Without an address nothing can be sent, so the call gives up after 200 ms and returns the
    // one record left.
    EXPECT_EQ(AnalyticsClient::FlushAndWait(200ms), 1u);
    EXPECT_EQ(AnalyticsClient::Kept("quiet"), 1u);
    EXPECT_TRUE(receiver->Events().empty());
    auto journal = AnalyticsClient::Journal("quiet");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["event"], "kept");
}

}  // namespace
