#pragma once
// The Adjust-style attribution client: a configuration, global callback parameters, Start and events, queued in
// <persistent-data>/analytics/adjust.jsonl and POSTed to <adjust_url>/attribution/adjust with the app token in
// the header "App-Token" (never in a record, a file or a log line).
//
//   AdjustConfig config(token, AdjustEnvironment::Sandbox);
//   config.SetLogLevel(AdjustLogLevel::Verbose);
//   AdjustClient::AddGlobalCallbackParameter("ta_distinct_id", id);
//   AdjustClient::Start(config);                       // a "start" record
//   AdjustEvent event("abc123"); event.AddCallbackParameter("a", "1"); AdjustClient::TrackEvent(event);
//
// Records: {"kind": "start"|"event", "record_id", "created_at", "environment", "global_callback_params", ...};
// a start adds "log_level" and "facebook_app_id" when set; an event adds "event_token", "callback_params" and,
// with revenue, "revenue" and "currency". A batch is POSTed as {"records": [...]}.
// Events tracked before Start are kept and sent once it ran. Threads: any thread.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::analytics {

enum class AdjustEnvironment { Sandbox, Production };
// "sandbox", "production".
const char* ToString(AdjustEnvironment environment);

enum class AdjustLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };
// "Verbose", "Debug", ...
const char* ToString(AdjustLogLevel level);

class AdjustConfig {
public:
    AdjustConfig(std::string appToken, AdjustEnvironment environment);

    const std::string& AppToken() const { return appToken_; }
    AdjustEnvironment Environment() const { return environment_; }
    void SetLogLevel(AdjustLogLevel level) { logLevel_ = level; }
    // None until set.
    const std::optional<AdjustLogLevel>& LogLevel() const { return logLevel_; }
    void SetFacebookAppId(std::string id) { facebookAppId_ = std::move(id); }
    const std::optional<std::string>& FacebookAppId() const { return facebookAppId_; }

private:
    std::string appToken_;
    AdjustEnvironment environment_;
    std::optional<AdjustLogLevel> logLevel_;
    std::optional<std::string> facebookAppId_;
};

class AdjustEvent {
public:
    explicit AdjustEvent(std::string eventToken);

    const std::string& EventToken() const { return eventToken_; }
    // Kept in the order added; a key added again replaces its value in place.
    void AddCallbackParameter(const std::string& key, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& CallbackParameters() const { return callbackParameters_; }
    void SetRevenue(double amount, std::string currency);
    const std::optional<double>& Revenue() const { return revenue_; }
    const std::string& Currency() const { return currency_; }

private:
    std::string eventToken_;
    std::vector<std::pair<std::string, std::string>> callbackParameters_;
    std::optional<double> revenue_;
    std::string currency_;
};

class AdjustClient {
public:
    // Added to every later record (a key added again replaces its value in place).
    static void AddGlobalCallbackParameter(const std::string& key, const std::string& value);
    static void RemoveGlobalCallbackParameter(const std::string& key);
    // Opens the queue, records a "start" and sends what waits. An empty app token: one error line, and records
    // are kept, not sent. A second Start replaces the configuration and records another "start".
    static void Start(const AdjustConfig& config);
    static bool IsStarted();
    // An empty event token: one error line, nothing recorded.
    static void TrackEvent(const AdjustEvent& event);
    static void Flush();
    static std::size_t Kept();
    // The records made so far (the last 1,000), oldest first.
    static std::vector<nlohmann::ordered_json> Journal();
    // Stops the sender after one flush of at most `limit` and forgets the configuration (files stay).
    static void Shutdown(std::chrono::milliseconds limit);
};

}  // namespace platform::analytics
