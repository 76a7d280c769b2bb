/*
 * Turns calls into JSON records, keeps a copy of each in a journal and pushes it to one event
 * queue. All state sits in a single object behind one mutex, which the public methods take and the
 * helpers expect to be held. The queue opens at the first record or at Start, whichever comes
 * first, and sends only once Start has supplied a token. Shutdown gives the queue up, and a later
 * record opens a new one.
 */
#include "platform/analytics/AdjustClient.h"

#include <deque>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "engine/Log.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/EventQueue.h"
#include "platform/analytics/Internal.h"

namespace platform::analytics {
namespace {

constexpr const char* kTag = "[Adjust]";

struct AdjustState {
    std::mutex m;
    std::unique_ptr<EventQueue> queue;
    std::optional<AdjustConfig> config;
    std::vector<std::pair<std::string, std::string>> globals;
    std::deque<Json> journal;
};

// Allocated once and never deleted, so calls made while other static objects are being destroyed
// still find it.
AdjustState& S() {
    static AdjustState* state = new AdjustState();
    return *state;
}

// Replaces in place or appends, which keeps the order of first insertion: a=1, b=2, then a=3 gives
// a=3, b=2. The search is linear.
void SetPair(std::vector<std::pair<std::string, std::string>>& list, const std::string& key, const std::string& value) {
    for (auto& [k, v] : list)
        if (k == key) {
            v = value;
            return;
        }
    list.emplace_back(key, value);
}

Json PairsToJson(const std::vector<std::pair<std::string, std::string>>& list) {
    Json out = Json::object();
    for (const auto& [k, v] : list) out[k] = v;
    return out;
}

platform::http::Headers HeadersOf(const AdjustConfig& config) { return {{"App-Token", config.AppToken()}}; }

// The queue, opened at the first record (before Start it keeps records and sends nothing); s.m held.
EventQueue& Queue(AdjustState& s) {
    if (!s.queue) {
        QueueOptions options;
        options.name = "adjust";
        options.logTag = kTag;
        if (s.config) {
            options.url = JoinUrl(AnalyticsSettings::Current().adjust_url, "/attribution/adjust");
            options.headers = HeadersOf(*s.config);
        }
        s.queue = std::make_unique<EventQueue>(std::move(options));
        // Without a configuration there is neither a target nor a token, so records only pile up
        // until Start switches sending on.
        if (!s.config) s.queue->SetSending(false);
    }
    return *s.queue;
}

// Takes a snapshot: global parameters set later do not reach records already made, and a record
// made before Start keeps an empty environment.
Json Record(AdjustState& s, const char* kind) {
    Json record = Json::object();
    record["kind"] = kind;
    record["record_id"] = NewGuid();
    record["created_at"] = RecordTime();
    record["environment"] = s.config ? ToString(s.config->Environment()) : "";
    record["global_callback_params"] = PairsToJson(s.globals);
    return record;
}

void Emit(AdjustState& s, Json record) {
    // The journal needs its copy first, because the push moves the record away.
    KeepInJournal(s.journal, record);
    Queue(s).Push(std::move(record));
}

}  // namespace

const char* ToString(AdjustEnvironment environment) {
    return environment == AdjustEnvironment::Sandbox ? "sandbox" : "production";
}

const char* ToString(AdjustLogLevel level) {
    switch (level) {
        case AdjustLogLevel::Verbose: return "Verbose";
        case AdjustLogLevel::Debug: return "Debug";
        case AdjustLogLevel::Info: return "Info";
        case AdjustLogLevel::Warn: return "Warn";
        case AdjustLogLevel::Error: return "Error";
        case AdjustLogLevel::Assert: return "Assert";
        case AdjustLogLevel::Suppress: return "Suppress";
    }
    return "Info";
}

AdjustConfig::AdjustConfig(std::string appToken, AdjustEnvironment environment)
    : appToken_(std::move(appToken)), environment_(environment) {}

AdjustEvent::AdjustEvent(std::string eventToken) : eventToken_(std::move(eventToken)) {}

void AdjustEvent::AddCallbackParameter(const std::string& key, const std::string& value) {
    SetPair(callbackParameters_, key, value);
}

void AdjustEvent::SetRevenue(double amount, std::string currency) {
    revenue_ = amount;
    currency_ = std::move(currency);
}

void AdjustClient::AddGlobalCallbackParameter(const std::string& key, const std::string& value) {
    auto& s = S();
    std::lock_guard lock(s.m);
    SetPair(s.globals, key, value);
}

void AdjustClient::RemoveGlobalCallbackParameter(const std::string& key) {
    auto& s = S();
    std::lock_guard lock(s.m);
    std::erase_if(s.globals, [&](const auto& p) { return p.first == key; });
}

void AdjustClient::Start(const AdjustConfig& config) {
    auto& s = S();
    std::lock_guard lock(s.m);
    // Set before Queue is called, so a queue opened here gets its address and headers at once and
    // the "start" record carries the environment.
    s.config = config;
    std::string url = JoinUrl(AnalyticsSettings::Current().adjust_url, "/attribution/adjust");
    EventQueue& queue = Queue(s);
    // Needed for a queue that an earlier record opened without a target, and for a second Start
    // with another token.
    queue.SetTarget(url, HeadersOf(config));
    bool haveToken = !config.AppToken().empty();
    if (!haveToken) engine::Log::Error(std::string(kTag) + " the app token is missing: records are kept, not sent");
    queue.SetSending(haveToken);
    Json record = Record(s, "start");
    if (config.LogLevel()) record["log_level"] = ToString(*config.LogLevel());
    if (config.FacebookAppId()) record["facebook_app_id"] = *config.FacebookAppId();
    Emit(s, std::move(record));
    queue.Flush();
}

bool AdjustClient::IsStarted() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return s.config.has_value();
}

void AdjustClient::TrackEvent(const AdjustEvent& event) {
    if (event.EventToken().empty()) {
        engine::Log::Error(std::string(kTag) + " the event token is missing: event dropped");
        return;
    }
    auto& s = S();
    std::lock_guard lock(s.m);
    Json record = Record(s, "event");
    record["event_token"] = event.EventToken();
    record["callback_params"] = PairsToJson(event.CallbackParameters());
    // The currency is written only together with an amount, so neither key appears on an event
    // without revenue.
    if (event.Revenue()) {
        record["revenue"] = *event.Revenue();
        record["currency"] = event.Currency();
    }
    Emit(s, std::move(record));
}

void AdjustClient::Flush() {
    auto& s = S();
    std::lock_guard lock(s.m);
    if (s.queue) s.queue->Flush();
}

// Counts only what the open queue holds, so the result is 0 before the first record or Start and
// after Shutdown.
std::size_t AdjustClient::Kept() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return s.queue ? s.queue->Size() : 0;
}

std::vector<nlohmann::ordered_json> AdjustClient::Journal() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return {s.journal.begin(), s.journal.end()};
}

// Takes the queue out under the lock but stops it outside, so other callers do not wait for up to
// the whole limit. Global parameters and the journal survive. A record made afterwards opens a new
// queue that holds its records until the next Start.
void AdjustClient::Shutdown(std::chrono::milliseconds limit) {
    auto& s = S();
    std::unique_ptr<EventQueue> queue;
    {
        std::lock_guard lock(s.m);
        queue = std::move(s.queue);
        s.config.reset();
    }
    if (queue) queue->Stop(limit);
}

}  // namespace platform::analytics
