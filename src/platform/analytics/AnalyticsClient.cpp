/*
 * Builds analytics records for each app id and pushes them to that id's own queue, which sends
 * them in batches. Init registers an instance; the other calls look it up through Find, where an
 * empty id means the default one. Events pass through TrackOn, which merges the property layers,
 * and user records through UserRecord; both end in Emit. The client mutex guards the registry and
 * the presets, and the instance mutex guards one instance's state. Where both are held, the
 * client's is taken first, and new code must keep that order.
 */
#include "platform/analytics/AnalyticsClient.h"

#include <atomic>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "common/Digest.h"
#include "common/Error.h"
#include "common/JsonText.h"
#include "common/SafeName.h"
#include "common/Utf.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/EventQueue.h"
#include "platform/analytics/Internal.h"
#include "platform/analytics/NetworkError.h"
#include "platform/analytics/Sntp.h"

#ifndef LANTERN_APP_VERSION
// Used when the build defines no version; the value is reported as "#app_version".
#define LANTERN_APP_VERSION "0.0.0"
#endif

namespace platform::analytics {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kJournalSize = 1000;
constexpr const char* kTag = "[Analytics]";

// The app id and the queue pointer are set before the instance is registered and not changed
// afterwards, so they are read without the lock. The fields below the mutex need it.
struct Instance {
    std::string appId;
    std::string configuredUrl;
    Mode mode = Mode::Normal;
    std::unique_ptr<EventQueue> queue;

    std::mutex m;
    std::string distinctId;
    std::string accountId;
    Properties superProperties;
    AnalyticsClient::DynamicSuperProperties dynamic;
    std::map<std::string, SteadyClock::time_point> timed;
    TrackStatus status = TrackStatus::Normal;
    std::deque<Json> journal;
    int autoMask = 0;
    Properties autoProperties;
    // Limits "#app_start" to one for each instance, however often EnableAutoTrack is called.
    bool startSent = false;
};

struct Client {
    std::mutex m;
    std::map<std::string, std::shared_ptr<Instance>> instances;
    std::optional<std::string> defaultId;
    // App ids that have already caused a warning, so a call repeated every frame logs only once.
    std::set<std::string> warnedUnknown;
    std::optional<Properties> presets;
    bool hooksInstalled = false;
    std::terminate_handler previousTerminate = nullptr;
    // Atomic because Emit and others read it without holding the client mutex.
    std::atomic<bool> log{false};
    std::atomic<std::int64_t> offsetMillis{0};
};

// Never deleted, since the quit and terminate hooks can run late in the life of the process.
Client& C() {
    static Client* client = new Client();
    return *client;
}

std::string Key(const std::string& appId, const char* what) { return "analytics." + appId + "." + what; }

// The queue's name must stay the same between runs, or records kept by the last run would not be
// picked up. An id "game1" gives "analytics-game1"; an id with a slash gives "analytics-h" and 32
// hex digits.
std::string QueueName(const std::string& appId) {
    if (common::IsSafeName(appId, {.maxLength = 100, .portableOnly = true, .leadingDot = false}))
        return "analytics-" + appId;
    // App ids come from configuration: anything else is named by its digest, never used as a path.
    return "analytics-h" + common::Sha256::OfBytes(appId).substr(0, 32);
}

// Drops all trailing slashes before adding the path, so "base//" becomes "base/analytics/batch".
// An empty base stays empty instead of turning into a bare path.
std::string BatchUrl(std::string base) {
    if (base.empty()) return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/analytics/batch";
}

// Call with the client mutex held. The values are gathered once and cached, so a change of system
// language during the run does not show up.
const Properties& Presets(Client& c) {
    if (!c.presets) {
        Properties p;
        p.Set("#device_id", engine::Device::UniqueIdentifier());
        p.Set("#os", engine::ToString(engine::App::Platform()));
        p.Set("#os_version", engine::Device::OperatingSystem());
        p.Set("#device_model", engine::Device::Model());
        p.Set("#system_language", engine::App::SystemLanguage());
        p.Set("#app_version", LANTERN_APP_VERSION);
        c.presets = std::move(p);
    }
    return *c.presets;
}

// An empty id is replaced by the default one if there is one. The shared pointer returned keeps
// the instance usable even if Shutdown removes it from the registry meanwhile. Pass false for warn
// in plain queries, where an unknown id is a normal answer.
std::shared_ptr<Instance> Find(const std::string& appId, bool warn = true) {
    auto& c = C();
    std::lock_guard lock(c.m);
    std::string key = appId.empty() && c.defaultId ? *c.defaultId : appId;
    if (auto it = c.instances.find(key); it != c.instances.end()) return it->second;
    if (warn && c.warnedUnknown.insert(appId).second)
        engine::Log::Warning(fmt::format("{} no instance for app id \"{}\": the call is ignored", kTag,
                                         common::text::MaskAllButLast4(appId)));
    return nullptr;
}

// Returns a copy, so callers can lock each instance or track on it after the client mutex has been
// released.
std::vector<std::shared_ptr<Instance>> All() {
    auto& c = C();
    std::lock_guard lock(c.m);
    std::vector<std::shared_ptr<Instance>> out;
    for (auto& [id, inst] : c.instances) out.push_back(inst);
    return out;
}

// Writes the whole set each time; the instance mutex must be held.
void SaveSuper(Instance& inst) {
    engine::Preferences::SetString(Key(inst.appId, "super_properties"), inst.superProperties.ToJson().dump());
    engine::Preferences::Save();
}

// Call with the instance mutex held. The ids are copied in as they are now, so a later Login or
// Identify does not change records already queued.
Json MakeRecord(Instance& inst, const char* type, const std::string& event, const Properties& properties) {
    RecordClock clock = RecordTimeAndZone();
    Json record = Json::object();
    record["type"] = type;
    record["event"] = event;
    record["event_id"] = NewGuid();
    record["time"] = clock.text;
    record["zone_offset"] = clock.zoneHours;
    record["distinct_id"] = inst.distinctId;
    record["account_id"] = inst.accountId;
    record["properties"] = properties.ToJson();
    return record;
}

// Journal, queue and log line; inst.m held.
void Emit(Instance& inst, Json record) {
    if (C().log.load())
        engine::Log::Info(fmt::format("{} {} {} {}", kTag, record["type"].get<std::string>(),
                                      record["event"].get<std::string>(), record["properties"].dump()));
    inst.journal.push_back(record);
    // The 1,001st record pushes out the oldest one. This trims the journal only, not the queue.
    if (inst.journal.size() > kJournalSize) inst.journal.pop_front();
    inst.queue->Push(std::move(record));
}

// SaveOnly passes this test: its records are still made and stored, and only the sending is held
// back.
bool Accepting(const Instance& inst) {
    return inst.status != TrackStatus::Pause && inst.status != TrackStatus::Stop;
}

// A key present in both takes the value from the second argument, so the order of the calls
// decides which layer wins.
void Merge(Properties& into, const Properties& from) {
    for (const auto& [k, v] : from) into.Set(k, v);
}

// Works in steps so that the caller's dynamic function runs with no lock held. That function may
// call this client itself, which would deadlock on these non-recursive mutexes. If it throws, the
// error is logged and the event goes out without its properties.
void TrackOn(Instance& inst, const std::string& eventName, const Properties& properties) {
    AnalyticsClient::DynamicSuperProperties dynamic;
    {
        std::lock_guard lock(inst.m);
        if (!Accepting(inst)) return;
        dynamic = inst.dynamic;
    }
    Properties dynamicProperties;
    if (dynamic) {
        try {
            dynamicProperties = dynamic();
        } catch (...) {
            engine::Log::CurrentException(std::string(kTag) + " in the dynamic super properties");
        }
    }
    Properties all;
    {
        auto& c = C();
        std::lock_guard lock(c.m);
        all = Presets(c);
    }
    std::lock_guard lock(inst.m);
    // Checked again because the status may have changed while no lock was held.
    if (!Accepting(inst)) return;
    // From weakest to strongest: presets, super properties, dynamic ones, then those of the call.
    // If "level" is 1 in the super properties, 2 in the dynamic ones and 3 in the call, the record
    // says 3.
    Merge(all, inst.superProperties);
    Merge(all, dynamicProperties);
    Merge(all, properties);
    // The duration is in seconds with a fraction, so 1500 ms gives 1.5. The timer is used up here:
    // the next event of that name has no duration unless TimeEvent is called again. An event
    // refused by the status check leaves its timer running.
    if (auto it = inst.timed.find(eventName); it != inst.timed.end()) {
        std::chrono::duration<double> took = SteadyClock::now() - it->second;
        all.Set("#duration", took.count());
        inst.timed.erase(it);
    }
    Emit(inst, MakeRecord(inst, "track", eventName, all));
}

// User records carry just the caller's properties, with no presets or super properties, and their
// event name is empty.
void UserRecord(const std::string& appId, const char* type, const Properties& properties) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    if (!Accepting(*inst)) return;
    Emit(*inst, MakeRecord(*inst, type, "", properties));
}

Properties With(const Properties& base, const char* key, common::Value value) {
    Properties p = base;
    p.Set(key, std::move(value));
    return p;
}

// The properties are copied under the lock and tracked after it is released, because TrackOn takes
// the same mutex again.
void OnQuit() {
    for (auto& inst : All()) {
        Properties props;
        {
            std::lock_guard lock(inst->m);
            if (!(inst->autoMask & AutoTrack::AppEnd)) continue;
            props = inst->autoProperties;
        }
        TrackOn(*inst, "#app_end", props);
    }
}

// The bit selects which instances want this event. The scene name is set last and replaces a
// "#scene_name" given in the automatic properties.
void OnScene(engine::Scene& scene, int bit, const char* event) {
    for (auto& inst : All()) {
        Properties props;
        {
            std::lock_guard lock(inst->m);
            if (!(inst->autoMask & bit)) continue;
            props = inst->autoProperties;
        }
        TrackOn(*inst, event, With(props, "#scene_name", scene.Name()));
    }
}

// Best effort from a dying process: records go to the queue files (sent by the next run); locks held elsewhere
// skip that instance rather than wait.
void OnTerminate() {
    auto& c = C();
    std::string reason = "std::terminate";
    if (auto error = std::current_exception()) reason = common::ExceptionText(error);
    std::vector<std::shared_ptr<Instance>> instances;
    if (c.m.try_lock()) {
        for (auto& [id, inst] : c.instances) instances.push_back(inst);
        c.m.unlock();
    }
    for (auto& inst : instances) {
        if (!inst->m.try_lock()) continue;
        if ((inst->autoMask & AutoTrack::AppCrash) && Accepting(*inst)) {
            Properties props = c.presets ? *c.presets : Properties{};
            Merge(props, inst->superProperties);
            Merge(props, inst->autoProperties);
            props.Set("#app_crash_reason", reason);
            try {
                // Pushed straight to the queue, so a crash record appears in neither the journal
                // nor the log. An exception must not leave this block, or the other instances and
                // the previous handler would be skipped.
                inst->queue->Push(MakeRecord(*inst, "track", "#app_crash", props));
            } catch (...) {
            }
        }
        inst->m.unlock();
    }
    // The earlier handler gets its turn and normally does not come back. If it does, the abort
    // ends the process, as a terminate handler must not return.
    if (c.previousTerminate) c.previousTerminate();
    std::abort();
}

// Once per process, at the first Init: the quit listener (before any queue's own, so "#app_end" is flushed),
// the scene listeners and the terminate handler.
void InstallHooks(Client& c) {
    if (c.hooksInstalled) return;
    c.hooksInstalled = true;
    engine::App::AddQuitListener(OnQuit);
    auto sceneHooks = [] {
        engine::Scenes::AddLoadedListener(
            [](engine::Scene& s) { OnScene(s, AutoTrack::SceneLoaded, "#scene_loaded"); });
        engine::Scenes::AddUnloadedListener(
            [](engine::Scene& s) { OnScene(s, AutoTrack::SceneUnloaded, "#scene_unloaded"); });
    };
    // Scenes belong to the main thread.
    if (engine::FrameLoop::IsMainThread()) sceneHooks();
    else engine::FrameLoop::Instance().Post(engine::Stage::Update, sceneHooks);
    // The replaced handler is kept so that OnTerminate can pass control on to it.
    c.previousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace

const char* ToString(TrackStatus status) {
    switch (status) {
        case TrackStatus::Pause: return "Pause";
        case TrackStatus::Stop: return "Stop";
        case TrackStatus::SaveOnly: return "SaveOnly";
        case TrackStatus::Normal: return "Normal";
    }
    return "Normal";
}

// An address from AnalyticsReceiverOverride takes precedence over the one passed in. Calling again
// for a known id only redirects its queue: the mode argument is then ignored, and ids, properties
// and waiting records stay.
void AnalyticsClient::Init(const std::string& appId, const std::string& serverUrl, Mode mode) {
    auto& c = C();
    std::string url = BatchUrl(AnalyticsReceiverOverride().value_or(serverUrl));
    {
        std::lock_guard lock(c.m);
        InstallHooks(c);
        if (auto it = c.instances.find(appId); it != c.instances.end()) {
            std::lock_guard instanceLock(it->second->m);
            // Keeps the caller's address, not the override, because EnableAutoTrack tests this
            // field and refuses an id configured without one.
            it->second->configuredUrl = serverUrl;
            it->second->queue->SetTarget(url, {});
            return;
        }
    }
    // Built without the client mutex, so the preference reads below do not hold up calls for other
    // instances. The emplace at the end settles which instance is registered.
    auto inst = std::make_shared<Instance>();
    inst->appId = appId;
    inst->configuredUrl = serverUrl;
    inst->mode = mode;
    QueueOptions options;
    options.name = QueueName(appId);
    options.url = url;
    options.sendAtOnce = mode == Mode::Debug;
    options.logTag = kTag;
    // The id is captured by value because the queue calls this long after Init has returned. The
    // replace handler swaps invalid UTF-8 for a substitute character; by default the dump would
    // throw, and one bad string would block its whole batch.
    options.makeBody = [appId](std::span<const Json> records) {
        Json body = Json::object();
        body["app_id"] = appId;
        body["events"] = Json::array();
        for (const auto& r : records) body["events"].push_back(r);
        return body.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    inst->queue = std::make_unique<EventQueue>(std::move(options));
    inst->queue->SetVerbose(c.log.load());

    std::string idKey = Key(appId, "distinct_id");
    inst->distinctId = engine::Preferences::GetString(idKey);
    bool save = false;
    // The first run makes a random id and saves it, so later runs report the same one until
    // Identify replaces it.
    if (inst->distinctId.empty()) {
        inst->distinctId = NewGuid();
        engine::Preferences::SetString(idKey, inst->distinctId);
        save = true;
    }
    inst->accountId = engine::Preferences::GetString(Key(appId, "account_id"));
    std::string super = engine::Preferences::GetString(Key(appId, "super_properties"));
    if (!super.empty()) {
        auto json = common::ParseJson<Json>(super, false);
        // Saved text that is not a JSON object is ignored, and the instance starts with no super
        // properties.
        if (json.is_object()) inst->superProperties = Properties::FromJson(json);
    }
    if (save) engine::Preferences::Save();

    std::lock_guard lock(c.m);
    auto [it, added] = c.instances.emplace(appId, inst);
    if (!added) return;  // another thread made it meanwhile
    // The first instance registered becomes the default and stays so until Shutdown, whatever is
    // registered after it.
    if (!c.defaultId) c.defaultId = appId;
    c.warnedUnknown.erase(appId);
}

bool AnalyticsClient::HasInstance(const std::string& appId) { return Find(appId, false) != nullptr; }

std::string AnalyticsClient::DefaultAppId() {
    auto& c = C();
    std::lock_guard lock(c.m);
    return c.defaultId.value_or("");
}

std::string AnalyticsClient::GetDistinctId(const std::string& appId) {
    auto inst = Find(appId, false);
    if (!inst) return "";
    std::lock_guard lock(inst->m);
    return inst->distinctId;
}

// An empty id is ignored, so records do not lose their distinct id. Login has no such check and
// stores an empty account id as given.
void AnalyticsClient::Identify(const std::string& distinctId, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst || distinctId.empty()) return;
    std::lock_guard lock(inst->m);
    inst->distinctId = distinctId;
    engine::Preferences::SetString(Key(inst->appId, "distinct_id"), distinctId);
    engine::Preferences::Save();
}

void AnalyticsClient::Login(const std::string& accountId, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->accountId = accountId;
    engine::Preferences::SetString(Key(inst->appId, "account_id"), accountId);
    engine::Preferences::Save();
}

void AnalyticsClient::Logout(const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->accountId.clear();
    // The stored key goes too, otherwise the next Init would bring the account back.
    engine::Preferences::DeleteKey(Key(inst->appId, "account_id"));
    engine::Preferences::Save();
}

std::string AnalyticsClient::GetAccountId(const std::string& appId) {
    auto inst = Find(appId, false);
    if (!inst) return "";
    std::lock_guard lock(inst->m);
    return inst->accountId;
}

// Adds to the set rather than replacing it: {a:1, b:2} with {b:3} gives {a:1, b:3}. The result is
// saved and loaded again by the next Init.
void AnalyticsClient::SetSuperProperties(const Properties& properties, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    Merge(inst->superProperties, properties);
    SaveSuper(*inst);
}

void AnalyticsClient::UnsetSuperProperty(const std::string& key, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    if (inst->superProperties.Remove(key)) SaveSuper(*inst);
}

void AnalyticsClient::ClearSuperProperties(const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->superProperties.Clear();
    SaveSuper(*inst);
}

Properties AnalyticsClient::GetSuperProperties(const std::string& appId) {
    auto inst = Find(appId, false);
    if (!inst) return {};
    std::lock_guard lock(inst->m);
    return inst->superProperties;
}

// The function replaces the previous one and runs on whichever thread tracks an event, once for
// each event. An empty function turns the feature off.
void AnalyticsClient::SetDynamicSuperProperties(DynamicSuperProperties fn, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->dynamic = std::move(fn);
}

// The values are the same for every app id; the id only decides between them and nullopt.
std::optional<Properties> AnalyticsClient::GetPresetProperties(const std::string& appId) {
    if (!Find(appId, false)) return std::nullopt;
    auto& c = C();
    std::lock_guard lock(c.m);
    return Presets(c);
}

void AnalyticsClient::UserSet(const Properties& properties, const std::string& appId) {
    UserRecord(appId, "user_set", properties);
}
void AnalyticsClient::UserSetOnce(const Properties& properties, const std::string& appId) {
    UserRecord(appId, "user_setOnce", properties);
}
void AnalyticsClient::UserAdd(const Properties& properties, const std::string& appId) {
    UserRecord(appId, "user_add", properties);
}
void AnalyticsClient::UserDelete(const std::string& appId) { UserRecord(appId, "user_del", {}); }

void AnalyticsClient::Track(const std::string& eventName, const Properties& properties, const std::string& appId) {
    if (auto inst = Find(appId)) TrackOn(*inst, eventName, properties);
}

// A second call for the same name restarts the timer. It uses the steady clock, so changes to the
// system time do not distort the duration.
void AnalyticsClient::TimeEvent(const std::string& eventName, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->timed[eventName] = SteadyClock::now();
}

// Stop discards waiting records and running timers. Pause only refuses new records, and those
// already queued may still be sent. SaveOnly is the one status that switches sending off, and
// leaving it switches sending on again.
void AnalyticsClient::SetTrackStatus(TrackStatus status, const std::string& appId) {
    auto inst = Find(appId);
    if (!inst) return;
    std::lock_guard lock(inst->m);
    inst->status = status;
    if (status == TrackStatus::Stop) {
        inst->queue->Clear();
        inst->timed.clear();
    }
    inst->queue->SetSending(status != TrackStatus::SaveOnly);
}

// An unknown id reports Normal, so this result does not show whether an instance exists; use
// HasInstance for that.
TrackStatus AnalyticsClient::GetTrackStatus(const std::string& appId) {
    auto inst = Find(appId, false);
    if (!inst) return TrackStatus::Normal;
    std::lock_guard lock(inst->m);
    return inst->status;
}

void AnalyticsClient::Flush(const std::string& appId) {
    if (auto inst = Find(appId)) inst->queue->Flush();
}

// All queues are told to flush before any is waited for, so later ones need not stand idle behind
// the first. They share one deadline: with a limit of 500 ms and 300 ms spent on the first, the
// second gets 200. The result is the number of records still waiting.
std::size_t AnalyticsClient::FlushAndWait(std::chrono::milliseconds limit) {
    auto deadline = SteadyClock::now() + limit;
    auto instances = All();
    for (auto& inst : instances) inst->queue->Flush();
    std::size_t kept = 0;
    for (auto& inst : instances) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // Once the deadline has passed the rest is negative, so it is raised to 0.
        inst->queue->FlushAndWait(std::max(left, std::chrono::milliseconds(0)));
        kept += inst->queue->Size();
    }
    return kept;
}

std::size_t AnalyticsClient::Kept(const std::string& appId) {
    auto inst = Find(appId, false);
    return inst ? inst->queue->Size() : 0;
}

void AnalyticsClient::EnableLog(bool enabled) {
    // Stored as well as passed on, because Init reads it for queues created later.
    C().log.store(enabled);
    for (auto& inst : All()) inst->queue->SetVerbose(enabled);
}

bool AnalyticsClient::LogEnabled() { return C().log.load(); }

// Unlike the other calls it throws on an empty or unknown id and does not fall back to the
// default. The mask and the properties replace the earlier ones. The decisions are made under the
// lock and the events tracked after it, since TrackOn locks the instance itself.
void AnalyticsClient::EnableAutoTrack(int mask, const Properties& properties, const std::string& appId) {
    if (appId.empty()) throw common::ArgumentMissingError("EnableAutoTrack: the app id is missing");
    auto& c = C();
    std::shared_ptr<Instance> inst;
    {
        std::lock_guard lock(c.m);
        if (auto it = c.instances.find(appId); it != c.instances.end()) inst = it->second;
    }
    if (!inst)
        throw common::ArgumentMissingError(fmt::format("EnableAutoTrack: no instance was initialised for app id \"{}\"",
                                                       common::text::MaskAllButLast4(appId)));
    bool start = false, install = false;
    {
        std::lock_guard lock(inst->m);
        if (inst->configuredUrl.empty())
            throw common::ArgumentMissingError(fmt::format("EnableAutoTrack: app id \"{}\" has no server_url",
                                                           common::text::MaskAllButLast4(appId)));
        inst->autoMask = mask;
        inst->autoProperties = properties;
        start = (mask & AutoTrack::AppStart) && !inst->startSent;
        if (start) inst->startSent = true;
        std::string installKey = Key(appId, "installed");
        // The stored key makes "#app_install" a one-time event across runs. It is written before
        // the event is tracked, so a crash in between cannot lead to a second one.
        install = (mask & AutoTrack::AppInstall) && !engine::Preferences::HasKey(installKey);
        if (install) {
            engine::Preferences::SetInt(installKey, 1);
            engine::Preferences::Save();
        }
    }
    // Install goes before start, so a first run's records come in that order.
    if (install) TrackOn(*inst, "#app_install", properties);
    if (start) TrackOn(*inst, "#app_start", properties);
}

void AnalyticsClient::CalibrateTimeWithNtp(const std::string& host) {
    // A negative setting counts as 0.
    auto timeout = std::chrono::milliseconds(std::max(0, AnalyticsSettings::Current().ntp_timeout_ms));
    auto result = QuerySntp(host, timeout);
    // Stored only after the query has returned, so one that throws leaves the previous offset in
    // force.
    C().offsetMillis.store(result.offset.count());
    if (C().log.load())
        engine::Log::Info(fmt::format("{} clock offset {} ms from {} (round trip {} ms)", kTag, result.offset.count(),
                                      host, result.roundTrip.count()));
}

std::int64_t AnalyticsClient::TimeOffsetMillis() { return C().offsetMillis.load(); }

std::vector<nlohmann::ordered_json> AnalyticsClient::Journal(const std::string& appId) {
    auto inst = Find(appId, false);
    if (!inst) return {};
    std::lock_guard lock(inst->m);
    return {inst->journal.begin(), inst->journal.end()};
}

// Valid JSON of another kind, such as an array or a number, is refused as well. The error text
// quotes only a cut of at most 80 units, so large input does not flood the log.
Properties AnalyticsClient::ParseProperties(std::string_view jsonText) {
    auto json = common::ParseJson<Json>(jsonText, false);
    if (json.is_discarded() || !json.is_object())
        throw common::InvalidDataError("analytics properties are not a JSON object: " +
                                       std::string(common::text::Utf16Cut(jsonText, 80)));
    return Properties::FromJson(json);
}

// Instances leave the registry first, so new calls no longer find them while their queues drain.
// As in FlushAndWait, all are flushed first and share one deadline. The hooks stay installed and
// their flag stays set, so a later Init does not register them twice.
void AnalyticsClient::Shutdown(std::chrono::milliseconds limit) {
    auto& c = C();
    std::vector<std::shared_ptr<Instance>> instances;
    {
        std::lock_guard lock(c.m);
        for (auto& [id, inst] : c.instances) instances.push_back(inst);
        c.instances.clear();
        c.defaultId.reset();
        c.warnedUnknown.clear();
    }
    auto deadline = SteadyClock::now() + limit;
    for (auto& inst : instances) inst->queue->Flush();
    for (auto& inst : instances) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        inst->queue->Stop(std::max(left, std::chrono::milliseconds(0)));
    }
}

}  // namespace platform::analytics
