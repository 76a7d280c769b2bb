#pragma once
// An SDK event record made from an event code and a result object, the key names of the SDK's result objects,
// and KovaTracker, which sends a record to the SDK's own analytics project.
//
//   SDKEvent(EventCode::LOGIN, answer).Track();
//
// Failure: a result whose "code" is present but no JSON integer (32-bit) throws InvalidDataError.
// Threads: records are plain values used on the caller's thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kovasdk/core/event/EventCode.h"

namespace KovaSDK::Core::Runtime::Event {

using Json = nlohmann::ordered_json;

class SDKEvent {
public:
    static constexpr const char* net_name = "net";
    static constexpr const char* event_code = "event_code";
    static constexpr const char* event_description = "event_description";
    static constexpr const char* code = "code";
    static constexpr const char* msg = "msg";
    static constexpr const char* result = "result";
    static constexpr const char* native_code = "native_code";
    static constexpr const char* backend_code = "backend_code";
    static constexpr const char* backend_message = "backend_message";
    static constexpr const char* net_time = "net_time";
    static constexpr const char* sdk_version = "sdk_version";
    static constexpr const char* tag_version = "tag_version";
    static constexpr const char* user_id = "user_id";
    static constexpr const char* game_id = "game_id";
    static constexpr const char* device_memory = "device_memory";
    static constexpr const char* base_url = "kova_server_url";
    static constexpr const char* trace_id = "trace_id";
    static constexpr const char* kova_device_id = "kova_device_id";

    // A null (or non-object) result leaves every text none and kovaCode -1.
    SDKEvent(const EventCode& event, const Json& result);

    // "event_code", "code", "result", "native_code", "backend_code", "backend_message", "event_description",
    // "net_time", "trace_id" in this order, each only when set (texts not empty, code not -1).
    Json GetJson() const;
    // KovaTracker::track(*this).
    void Track() const;

    std::optional<std::string> eventName;
    std::optional<std::string> eventCode;
    std::optional<std::string> kovaMsg;
    std::int32_t kovaCode = -1;
    std::optional<std::string> kovaResult;
    std::optional<std::string> nativeCode;
    std::optional<std::string> backendCode;
    std::optional<std::string> backendMessage;
    std::optional<std::string> description;
    std::optional<std::string> netTime;
    std::optional<std::string> traceID;
};

class KovaTracker {
public:
    // Starts the analytics client with SDKConfig::THINKING_APPID() and THINKING_URL().
    static void init();
    // One analytics event named eventName with GetJson() as its properties, for the app id "".
    static void track(const SDKEvent& event);
};

}  // namespace KovaSDK::Core::Runtime::Event
