#pragma once
// The analytics client: instances addressed by app id, each with its own persisted queue posting to
// <server_url>/analytics/batch. The first instance initialised is the default one, addressed by "".
//
//   AnalyticsClient::Init("app-1", "https://receiver.example");
//   AnalyticsClient::Track("level_up", {{"level", 3}});      // default instance
//   AnalyticsClient::Track("level_up", props, "app-2");     // another instance
//
// Rules:
//  1. Every record is one JSON object {"type", "event", "event_id", "time", "zone_offset", "distinct_id",
//     "account_id", "properties"}; "type" is "track", "user_set", "user_setOnce", "user_add" or "user_del";
//     "event" is the event name ("" for user records). A batch is POSTed as {"app_id", "events": [...]}.
//  2. A track record's properties are the presets, the super properties, the dynamic super properties, then the
//     event's own, a later key replacing an earlier one; user records carry only their own properties.
//  3. The distinct id is a GUID kept in engine::Preferences per app id (Identify replaces it); the account id
//     (Login/Logout) and the super properties are kept there too.
//  4. An app id that names no instance: the call does nothing (one warning per app id); getters answer empty.
//  5. Callers never wait on the network; Init in Mode::Debug sends every record at once.
//  6. LANTERN_ANALYTICS_RECEIVER, when set, replaces every instance's server_url (AnalyticsSettings.h).
// Threads: every operation may be called from any thread; EnableAutoTrack's scene events are tracked on the main
// thread; dynamic super properties run on the tracking thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Value.h"

namespace platform::analytics {

using Properties = common::Dictionary;

enum class Mode { Normal = 0, Debug = 1 };

enum class TrackStatus {
    Pause = 1,     // new events are dropped
    Stop = 2,      // new events are dropped and the queue is cleared
    SaveOnly = 3,  // events are kept and not sent
    Normal = 4,
};
const char* ToString(TrackStatus status);

// Masks of EnableAutoTrack.
namespace AutoTrack {
inline constexpr int AppStart = 1;         // "#app_start" at once
inline constexpr int AppEnd = 2;           // "#app_end" at quit (engine::App's quit listener)
inline constexpr int AppCrash = 16;        // "#app_crash" from a std::terminate handler (sent on the next run)
inline constexpr int AppInstall = 32;      // "#app_install" once per installation
inline constexpr int SceneLoaded = 64;     // "#scene_loaded" for every scene loaded
inline constexpr int SceneUnloaded = 128;  // "#scene_unloaded" for every scene unloaded
inline constexpr int All = AppStart | AppEnd | AppCrash | AppInstall | SceneLoaded | SceneUnloaded;
}  // namespace AutoTrack

class AnalyticsClient {
public:
    using DynamicSuperProperties = std::function<Properties()>;

    // Makes (or re-addresses) the instance of appId. An empty appId or serverUrl is accepted (records are kept,
    // not sent, one warning); EnableAutoTrack refuses such an instance.
    static void Init(const std::string& appId, const std::string& serverUrl, Mode mode = Mode::Normal);
    static bool HasInstance(const std::string& appId = "");
    // App id of the default instance; "" before any Init.
    static std::string DefaultAppId();

    // The distinct id of the instance; "" when there is none.
    static std::string GetDistinctId(const std::string& appId = "");
    static void Identify(const std::string& distinctId, const std::string& appId = "");
    static void Login(const std::string& accountId, const std::string& appId = "");
    static void Logout(const std::string& appId = "");
    // "" when not logged in.
    static std::string GetAccountId(const std::string& appId = "");

    // Merges into the kept super properties (a key set again keeps its place).
    static void SetSuperProperties(const Properties& properties, const std::string& appId = "");
    static void UnsetSuperProperty(const std::string& key, const std::string& appId = "");
    static void ClearSuperProperties(const std::string& appId = "");
    static Properties GetSuperProperties(const std::string& appId = "");
    // Called at every track of the instance; an empty function removes it. What it throws is logged and the
    // event goes without its properties.
    static void SetDynamicSuperProperties(DynamicSuperProperties fn, const std::string& appId = "");
    // "#device_id", "#os", "#os_version", "#device_model", "#system_language", "#app_version"; none when the app
    // id names no instance.
    static std::optional<Properties> GetPresetProperties(const std::string& appId = "");

    static void UserSet(const Properties& properties, const std::string& appId = "");
    static void UserSetOnce(const Properties& properties, const std::string& appId = "");
    // Numbers to add to numeric user properties.
    static void UserAdd(const Properties& properties, const std::string& appId = "");
    static void UserDelete(const std::string& appId = "");

    static void Track(const std::string& eventName, const Properties& properties = {}, const std::string& appId = "");
    // The next track of eventName carries "#duration", the seconds since this call.
    static void TimeEvent(const std::string& eventName, const std::string& appId = "");

    static void SetTrackStatus(TrackStatus status, const std::string& appId = "");
    static TrackStatus GetTrackStatus(const std::string& appId = "");
    // Sends what is waiting now, without waiting.
    static void Flush(const std::string& appId = "");
    // Flushes every instance and waits at most `limit`; returns the records still waiting.
    static std::size_t FlushAndWait(std::chrono::milliseconds limit);
    // Records waiting in the instance's queue.
    static std::size_t Kept(const std::string& appId = "");
    // Client log lines ("[Analytics] ..."): one info line per record and per batch.
    static void EnableLog(bool enabled);
    static bool LogEnabled();

    // Automatic events of mask (AutoTrack) for the instance, each with the extra properties. Throws
    // common::ArgumentMissingError when appId is "" or names no instance, or the instance has no server_url.
    static void EnableAutoTrack(int mask, const Properties& properties, const std::string& appId);

    // One SNTP exchange over UDP with host ("host", "host:port", "[v6]:port"; port 123 by default) within
    // AnalyticsSettings::ntp_timeout_ms; the offset found shifts the time of every later record. Any failure
    // (no host, no answer in time, an answer that is not a server's) is a NetworkError; the offset then stays.
    static void CalibrateTimeWithNtp(const std::string& host);
    // Milliseconds added to the local clock (0 until calibrated).
    static std::int64_t TimeOffsetMillis();

    // The records the instance made so far (the last 1,000), oldest first: what went to its queue.
    static std::vector<nlohmann::ordered_json> Journal(const std::string& appId = "");

    // JSON object text as properties; common::InvalidDataError when it is not an object.
    static Properties ParseProperties(std::string_view jsonText);

    // Stops every instance's sender after one flush of at most `limit` (the quit listener uses 2 s) and forgets
    // the instances; their files stay and are sent by the next Init of the same app id.
    static void Shutdown(std::chrono::milliseconds limit);
};

}  // namespace platform::analytics
