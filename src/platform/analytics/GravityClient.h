#pragma once
// The GravityEngine-style attribution client: records queued in <persistent-data>/analytics/gravity.jsonl and
// POSTed to <gravity_url>/attribution/gravity with the access token in the header "Access-Token" (never in a
// record, a file or a log line); the user initialisation is one POST to <gravity_url>/attribution/gravity/user.
//
//   scene.CreateObject("GravityEngine").Add<GravityHost>();
//   GravityClient::Start(token, clientId, GravityClient::RunMode::Normal, "base_channel");
//   GravityClient::Initialize(id, "nick", 3, id, false, std::make_shared<MyCallback>());
//
// Records: {"type": "track"|"register"|"pay"|"bind", "record_id", "client_id", "channel", "time", ...}: a track
// adds "event" and "properties"; "pay" adds "amount", "pay_type", "order_id", "pay_reason", "pay_method"; "bind"
// adds "account_id" and "distinct_id". A batch is POSTed as {"client_id", "records": [...]}.
// RunMode::Debug sends every record at once. Calls before Start are dropped with a warning.
// Threads: any thread; the initialisation callback runs on the sender thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Value.h"
#include "engine/Component.h"

namespace platform::analytics {

// The answer of a user initialisation: onSuccess with the answer's JSON object (2xx), else onFailed with a text
// naming what went wrong (no answer, the status, a body that is not a JSON object).
class InitializeCallback {
public:
    virtual ~InitializeCallback() = default;
    virtual void onFailed(const std::string& errorMsg) = 0;
    virtual void onSuccess(const common::Dictionary& responseJson) = 0;
};

class GravityClient {
public:
    enum class RunMode { Normal = 0, Debug = 1 };

    // Throws common::ArgumentMissingError for an empty access token or client id.
    static void Start(const std::string& accessToken, const std::string& clientId, RunMode mode,
                      const std::string& channel);
    static bool IsStarted();
    // One POST of {"client_id", "nickname", "version", "open_id", "enable_sync_attribution", "channel"} to
    // <gravity_url>/attribution/gravity/user, answered through callback on the sender thread. Not queued, not
    // retried. Before Start: onFailed at once.
    static void Initialize(const std::string& clientId, const std::string& nickname, std::int32_t version,
                           const std::string& openId, bool enableSyncAttribution,
                           std::shared_ptr<InitializeCallback> callback);
    static void BindTaAccount(const std::string& accountId, const std::string& distinctId);
    static void TrackAppRegister();
    static void Track(const std::string& eventName, const common::Dictionary& properties);
    // amount in hundredths of the currency unit.
    static void TrackPay(std::int32_t amount, const std::string& payType, const std::string& orderId,
                         const std::string& payReason, const std::string& payMethod);
    static void Flush();
    static std::size_t Kept();
    // The records made so far (the last 1,000), oldest first.
    static std::vector<nlohmann::ordered_json> Journal();
    // Stops the sender after one flush of at most `limit` and forgets the start (files stay).
    static void Shutdown(std::chrono::milliseconds limit);
};

// The client's host component: keeps its (root) object across scene loads and flushes the client when destroyed.
class GravityHost : public engine::Component {
protected:
    void OnCreate() override;
    void OnDestroy() override;
};

}  // namespace platform::analytics
