/*
 * Turns tracking calls into JSON records and hands them to one persisted EventQueue, whose sender
 * thread POSTs them in batches. Start must come first: it sets the identity stamped on later
 * records and creates the queue. The tracking calls then share one path, which builds the record,
 * copies it to an in-memory journal and pushes it. User initialisation skips the queue's file and
 * runs as a single request on the same sender thread. One mutex guards the shared state, and it is
 * released before user callbacks run or the queue is stopped.
 */
#include "platform/analytics/GravityClient.h"

#include <deque>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "common/Error.h"
#include "common/JsonText.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/EventQueue.h"
#include "platform/analytics/Internal.h"

namespace platform::analytics {
namespace {

constexpr const char* kTag = "[GravityEngine]";

struct Started {
    std::string accessToken;
    std::string clientId;
    GravityClient::RunMode mode;
    std::string channel;
};

// m guards the other three fields. queue and started are set by Start and emptied by Shutdown,
// while journal outlives both.
struct GravityState {
    std::mutex m;
    std::unique_ptr<EventQueue> queue;
    std::optional<Started> started;
    std::deque<Json> journal;
};

// The state is allocated once and never deleted, so a call made during static destruction at exit
// still finds a valid mutex.
GravityState& S() {
    static GravityState* state = new GravityState();
    return *state;
}

// The identity is copied in when the record is made, so a record still waiting keeps its old
// client_id and channel after a later Start.
Json Record(const Started& st, const char* type) {
    Json record = Json::object();
    record["type"] = type;
    record["record_id"] = NewGuid();
    record["client_id"] = st.clientId;
    record["channel"] = st.channel;
    record["time"] = RecordTime();
    return record;
}

// Queues a record; false (and a warning) before Start. s.m held.
bool Emit(GravityState& s, const char* what, const std::function<void(Json&)>& fill) {
    if (!s.started || !s.queue) {
        engine::Log::Warning(fmt::format("{} {} before Start: dropped", kTag, what));
        return false;
    }
    Json record = Record(*s.started, what);
    fill(record);
    // The journal takes its copy before the push, because the push moves the record away.
    KeepInJournal(s.journal, record);
    s.queue->Push(std::move(record));
    return true;
}

void AnswerInitialize(const std::string& url, const std::string& accessToken, std::string body,
                      const std::shared_ptr<InitializeCallback>& callback) {
    std::string failure;
    common::Dictionary answer;
    if (url.empty()) {
        failure = "no receiver address for the user initialisation";
    } else {
        auto request = platform::http::WebRequest::Post(url, std::move(body), "application/json");
        request.SetRequestHeader("Access-Token", accessToken);
        request.SetTimeout(10);
        request.SetConnectTimeout(5);
        request.SendAndWait();
        long status = request.ResponseCode();
        if (status == 0) {
            failure = "no answer: " + request.Error();
        } else if (status < 200 || status >= 300) {
            failure = fmt::format("HTTP {}: {}", status, request.Text());
        } else {
            // A 2xx status alone is not enough: a 200 with the body [1] parses, but as an array,
            // and ends in onFailed.
            auto json = common::ParseJson<Json>(request.Text(), false);
            if (json.is_discarded() || !json.is_object()) failure = "the answer is not a JSON object: " + request.Text();
            else answer = common::Dictionary::FromJson(json);
        }
    }
    // An exception from the callback is logged here and does not reach the sender's loop.
    try {
        if (failure.empty()) callback->onSuccess(answer);
        else callback->onFailed(failure);
    } catch (...) {
        engine::Log::CurrentException(std::string(kTag) + " in the initialisation callback");
    }
}

}  // namespace

void GravityClient::Start(const std::string& accessToken, const std::string& clientId, RunMode mode,
                          const std::string& channel) {
    // Both checks come before any state changes, so a rejected Start leaves an earlier one in
    // force.
    if (accessToken.empty()) throw common::ArgumentMissingError("GravityEngine access token is missing");
    if (clientId.empty()) throw common::ArgumentMissingError("GravityEngine client id is missing");
    auto& s = S();
    std::lock_guard lock(s.m);
    s.started = Started{accessToken, clientId, mode, channel};
    std::string url = JoinUrl(AnalyticsSettings::Current().gravity_url, "/attribution/gravity");
    platform::http::Headers headers{{"Access-Token", accessToken}};
    if (!s.queue) {
        QueueOptions options;
        options.name = "gravity";
        options.logTag = kTag;
        options.url = url;
        options.headers = headers;
        options.sendAtOnce = mode == RunMode::Debug;
        // Runs without s.m, so it reads the client id from the batch and not from the shared
        // state. The first record's id stands for the batch, and each record still carries its
        // own.
        options.makeBody = [](std::span<const Json> records) {
            Json body = Json::object();
            body["client_id"] = records.empty() ? Json("") : records.front().value("client_id", Json(""));
            body["records"] = Json::array();
            for (const auto& r : records) body["records"].push_back(r);
            // The replace handler swaps invalid UTF-8 for U+FFFD; the default handler would throw.
            return body.dump(-1, ' ', false, Json::error_handler_t::replace);
        };
        s.queue = std::make_unique<EventQueue>(std::move(options));
    } else {
        // A repeated Start keeps the queue and its waiting records; only the address and token of
        // later batches change.
        s.queue->SetTarget(url, headers);
    }
}

bool GravityClient::IsStarted() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return s.started.has_value();
}

void GravityClient::Initialize(const std::string& clientId, const std::string& nickname, std::int32_t version,
                               const std::string& openId, bool enableSyncAttribution,
                               std::shared_ptr<InitializeCallback> callback) {
    if (!callback) throw common::ArgumentMissingError("GravityEngine initialisation callback is missing");
    auto& s = S();
    std::unique_lock lock(s.m);
    if (!s.started || !s.queue) {
        // Unlocked first because the callback may call this client again, and std::mutex is not
        // recursive.
        lock.unlock();
        callback->onFailed("GravityEngine is not started");
        return;
    }
    Json body = Json::object();
    body["client_id"] = clientId;
    body["nickname"] = nickname;
    body["version"] = version;
    body["open_id"] = openId;
    body["enable_sync_attribution"] = enableSyncAttribution;
    body["channel"] = s.started->channel;
    std::string url = JoinUrl(AnalyticsSettings::Current().gravity_url, "/attribution/gravity/user");
    std::string token = s.started->accessToken;
    // The task owns copies of everything it needs and never touches s. If it is still waiting when
    // the queue stops it is dropped, and neither callback method runs.
    s.queue->RunOnSender([url, token, body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
                          callback = std::move(callback)]() mutable {
        AnswerInitialize(url, token, std::move(body), callback);
    });
}

void GravityClient::BindTaAccount(const std::string& accountId, const std::string& distinctId) {
    auto& s = S();
    std::lock_guard lock(s.m);
    Emit(s, "bind", [&](Json& r) {
        r["account_id"] = accountId;
        r["distinct_id"] = distinctId;
    });
}

void GravityClient::TrackAppRegister() {
    auto& s = S();
    std::lock_guard lock(s.m);
    Emit(s, "register", [](Json&) {});
}

void GravityClient::Track(const std::string& eventName, const common::Dictionary& properties) {
    auto& s = S();
    std::lock_guard lock(s.m);
    Emit(s, "track", [&](Json& r) {
        r["event"] = eventName;
        r["properties"] = properties.ToJson();
    });
}

void GravityClient::TrackPay(std::int32_t amount, const std::string& payType, const std::string& orderId,
                             const std::string& payReason, const std::string& payMethod) {
    auto& s = S();
    std::lock_guard lock(s.m);
    Emit(s, "pay", [&](Json& r) {
        r["amount"] = amount;
        r["pay_type"] = payType;
        r["order_id"] = orderId;
        r["pay_reason"] = payReason;
        r["pay_method"] = payMethod;
    });
}

void GravityClient::Flush() {
    auto& s = S();
    std::lock_guard lock(s.m);
    if (s.queue) s.queue->Flush();
}

// Gives 0 without a queue, even if the file still holds records after Shutdown.
std::size_t GravityClient::Kept() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return s.queue ? s.queue->Size() : 0;
}

std::vector<nlohmann::ordered_json> GravityClient::Journal() {
    auto& s = S();
    std::lock_guard lock(s.m);
    return {s.journal.begin(), s.journal.end()};
}

void GravityClient::Shutdown(std::chrono::milliseconds limit) {
    auto& s = S();
    std::unique_ptr<EventQueue> queue;
    {
        std::lock_guard lock(s.m);
        // Taking the queue out under the lock and stopping it outside keeps other threads from
        // blocking for up to limit, and lets a callback on the sender thread still take s.m. Calls
        // arriving meanwhile find no queue and are dropped with a warning.
        queue = std::move(s.queue);
        s.started.reset();
    }
    if (queue) queue->Stop(limit);
}

void GravityHost::OnCreate() {
    if (!Owner().Parent()) Owner().KeepAcrossSceneLoads();
}

// Only asks for a send and does not wait, so destroying the object is not held up by the network.
void GravityHost::OnDestroy() { GravityClient::Flush(); }

}  // namespace platform::analytics
