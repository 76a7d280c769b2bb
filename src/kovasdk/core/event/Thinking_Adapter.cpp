#include "kovasdk/core/event/Thinking_Adapter.h"

#include <optional>

#include "common/Error.h"
#include "engine/Log.h"
#include "platform/analytics/AnalyticsClient.h"

namespace KovaSDK::Core::Runtime::Event {
namespace {

using platform::analytics::AnalyticsClient;
using platform::analytics::Properties;
using platform::analytics::TrackStatus;

void Refuse(const char* operation, const std::string& what) {
    engine::Log::Warning(std::string("Thinking_Adapter.") + operation + ": " + what + " is not sent");
}

std::optional<Properties> Parse(const char* operation, const std::string& text) {
    try {
        return AnalyticsClient::ParseProperties(text);
    } catch (const common::Error&) {
        Refuse(operation, "a text that is no JSON object");
        return std::nullopt;
    }
}

TrackStatus MapTrackStatus(int status) {
    return static_cast<TrackStatus>(Thinking_Adapter::MapTrackStatusCode(status));
}

}  // namespace

int Thinking_Adapter::MapTrackStatusCode(int status) { return status >= 1 && status <= 3 ? status : 4; }

void Thinking_Adapter::start_initThinkingAnalyticsSDK(const std::string& appID, const std::string& serverUrl) {
    currentID = appID;
    AnalyticsClient::Init(appID, serverUrl);
}

void Thinking_Adapter::start_initThinkingAnalyticsSDK(const std::string& appID, const std::string& serverUrl,
                                                      bool isDebug) {
    currentID = appID;
    AnalyticsClient::Init(appID, serverUrl,
                          isDebug ? platform::analytics::Mode::Debug : platform::analytics::Mode::Normal);
}

void Thinking_Adapter::start_thinkingSDKIdentify(const std::string& identifyID) {
    start_thinkingSDKIdentify(currentID, identifyID);
}

void Thinking_Adapter::start_thinkingSDKIdentify(const std::string& thinkingAppID, const std::string& identifyID) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::Identify(identifyID, id);
}

void Thinking_Adapter::start_thinkingSDKLogin(const std::string& account) {
    start_thinkingSDKLogin(currentID, account);
}

void Thinking_Adapter::start_thinkingSDKLogin(const std::string& thinkingAppID, const std::string& account) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::Login(account, id);
}

void Thinking_Adapter::start_thinkingSDKLogout() { start_thinkingSDKLogout(currentID); }

void Thinking_Adapter::start_thinkingSDKLogout(const std::string& thinkingAppID) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::Logout(id);
}

void Thinking_Adapter::start_thinkingSDKSetSuperProperties(const std::string& jsonObjectStr) {
    start_thinkingSDKSetSuperProperties(currentID, jsonObjectStr);
}

void Thinking_Adapter::start_thinkingSDKSetSuperProperties(const std::string& thinkingAppID,
                                                           const std::string& jsonObjectStr) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKSetSuperProperties", jsonObjectStr))
        AnalyticsClient::SetSuperProperties(*p, id);
}

void Thinking_Adapter::start_thinkingSDKUnsetSuperProperty(const std::string& key) {
    start_thinkingSDKUnsetSuperProperty(currentID, key);
}

void Thinking_Adapter::start_thinkingSDKUnsetSuperProperty(const std::string& thinkingAppID, const std::string& key) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::UnsetSuperProperty(key, id);
}

void Thinking_Adapter::start_thinkingSDKClearSuperProperties() { start_thinkingSDKClearSuperProperties(currentID); }

void Thinking_Adapter::start_thinkingSDKClearSuperProperties(const std::string& thinkingAppID) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::ClearSuperProperties(id);
}

void Thinking_Adapter::start_thinkingSDKTimeEvent(const std::string& eventName) {
    start_thinkingSDKTimeEvent(currentID, eventName);
}

void Thinking_Adapter::start_thinkingSDKTimeEvent(const std::string& thinkingAppID, const std::string& eventName) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::TimeEvent(eventName, id);
}

void Thinking_Adapter::start_thinkingSDKUser_set(const std::string& jsonObjectStr) {
    start_thinkingSDKUser_set(currentID, jsonObjectStr);
}

void Thinking_Adapter::start_thinkingSDKUser_set(const std::string& thinkingAppID, const std::string& jsonObjectStr) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKUser_set", jsonObjectStr)) AnalyticsClient::UserSet(*p, id);
}

void Thinking_Adapter::start_thinkingSDKUser_setOnce(const std::string& jsonObjectStr) {
    start_thinkingSDKUser_setOnce(currentID, jsonObjectStr);
}

void Thinking_Adapter::start_thinkingSDKUser_setOnce(const std::string& thinkingAppID,
                                                     const std::string& jsonObjectStr) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKUser_setOnce", jsonObjectStr)) AnalyticsClient::UserSetOnce(*p, id);
}

void Thinking_Adapter::start_thinkingSDKUser_add(const std::string& jsonObjectStr) {
    start_thinkingSDKUser_add(currentID, jsonObjectStr);
}

void Thinking_Adapter::start_thinkingSDKUser_add(const std::string& thinkingAppID, const std::string& jsonObjectStr) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKUser_add", jsonObjectStr)) AnalyticsClient::UserAdd(*p, id);
}

void Thinking_Adapter::start_thinkingSDKUser_delete() { start_thinkingSDKUser_delete(currentID); }

void Thinking_Adapter::start_thinkingSDKUser_delete(const std::string& thinkingAppID) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::UserDelete(id);
}

void Thinking_Adapter::start_thinkingSDKTrack(const std::string& eventName, const std::string& jsonObjectStr) {
    start_thinkingSDKTrack(currentID, eventName, jsonObjectStr);
}

void Thinking_Adapter::start_thinkingSDKTrack(const std::string& thinkingAppID, const std::string& eventName,
                                              const std::string& jsonObjectStr) {
    const std::string& id = thinkingAppID;
    if (eventName.empty()) return Refuse("start_thinkingSDKTrack", "an event without a name");
    if (auto p = Parse("start_thinkingSDKTrack", jsonObjectStr)) AnalyticsClient::Track(eventName, *p, id);
}

void Thinking_Adapter::start_thinkingSDKUserSet(const std::string& jsonObject) {
    start_thinkingSDKUserSet(currentID, jsonObject);
}

void Thinking_Adapter::start_thinkingSDKUserSet(const std::string& thinkingAppID, const std::string& jsonObject) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKUserSet", jsonObject)) AnalyticsClient::UserSet(*p, id);
}

void Thinking_Adapter::start_thinkingSDKSetDistinctId(const std::string& distinctId) {
    start_thinkingSDKSetDistinctId(currentID, distinctId);
}

void Thinking_Adapter::start_thinkingSDKSetDistinctId(const std::string& thinkingAppID, const std::string& distinctId) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::Identify(distinctId, id);
}

void Thinking_Adapter::start_thinkingSDKSetTrackStatus(int status) {
    start_thinkingSDKSetTrackStatus(currentID, status);
}

void Thinking_Adapter::start_thinkingSDKSetTrackStatus(const std::string& thinkingAppID, int status) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::SetTrackStatus(MapTrackStatus(status), id);
}

void Thinking_Adapter::start_thinkingSDKSetDynamicSuperProperties(DynamicSuperPropertiesCallback callback) {
    start_thinkingSDKSetDynamicSuperProperties(currentID, callback);
}

void Thinking_Adapter::start_thinkingSDKSetDynamicSuperProperties(const std::string& thinkingAppID,
                                                                  DynamicSuperPropertiesCallback callback) {
    const std::string& id = thinkingAppID;
    (void)callback;
    (void)id;
}

void Thinking_Adapter::start_thinkingSDKFlush() { start_thinkingSDKFlush(currentID); }

void Thinking_Adapter::start_thinkingSDKFlush(const std::string& thinkingAppID) {
    const std::string& id = thinkingAppID;
    AnalyticsClient::Flush(id);
}

void Thinking_Adapter::start_thinkingSDKUserSetOnce(const std::string& jsonObject) {
    start_thinkingSDKUserSetOnce(currentID, jsonObject);
}

void Thinking_Adapter::start_thinkingSDKUserSetOnce(const std::string& thinkingAppID, const std::string& jsonObject) {
    const std::string& id = thinkingAppID;
    if (auto p = Parse("start_thinkingSDKUserSetOnce", jsonObject)) AnalyticsClient::UserSetOnce(*p, id);
}

}  // namespace KovaSDK::Core::Runtime::Event
