#pragma once
// A facade over the analytics client for callers that address one project at a time: each operation uses the
// project id of the last initialisation (currentID, "" until then), or takes the project id as its first argument.
// Track status 1, 2 and 3 are passed as they are, every other number as 4 (normal). A text that is no JSON object,
// or an event without a name, is refused with one warning naming the operation; nothing is sent then.
// Threads: meant for the main thread; currentID is a plain static.
#include <functional>
#include <string>

namespace KovaSDK::Core::Runtime::Event {

class Thinking_Adapter {
public:
    using DynamicSuperPropertiesCallback = std::function<std::string()>;

    static inline std::string currentID;

    static void start_initThinkingAnalyticsSDK(const std::string& appID, const std::string& serverUrl);
    static void start_initThinkingAnalyticsSDK(const std::string& appID, const std::string& serverUrl, bool isDebug);

    static void start_thinkingSDKIdentify(const std::string& identifyID);
    static void start_thinkingSDKIdentify(const std::string& thinkingAppID, const std::string& identifyID);
    static void start_thinkingSDKLogin(const std::string& account);
    static void start_thinkingSDKLogin(const std::string& thinkingAppID, const std::string& account);
    static void start_thinkingSDKLogout();
    static void start_thinkingSDKLogout(const std::string& thinkingAppID);
    static void start_thinkingSDKSetSuperProperties(const std::string& jsonObjectStr);
    static void start_thinkingSDKSetSuperProperties(const std::string& thinkingAppID, const std::string& jsonObjectStr);
    static void start_thinkingSDKUnsetSuperProperty(const std::string& key);
    static void start_thinkingSDKUnsetSuperProperty(const std::string& thinkingAppID, const std::string& key);
    static void start_thinkingSDKClearSuperProperties();
    static void start_thinkingSDKClearSuperProperties(const std::string& thinkingAppID);
    static void start_thinkingSDKTimeEvent(const std::string& eventName);
    static void start_thinkingSDKTimeEvent(const std::string& thinkingAppID, const std::string& eventName);
    static void start_thinkingSDKUser_set(const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_set(const std::string& thinkingAppID, const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_setOnce(const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_setOnce(const std::string& thinkingAppID, const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_add(const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_add(const std::string& thinkingAppID, const std::string& jsonObjectStr);
    static void start_thinkingSDKUser_delete();
    static void start_thinkingSDKUser_delete(const std::string& thinkingAppID);
    static void start_thinkingSDKTrack(const std::string& eventName, const std::string& jsonObjectStr);
    static void start_thinkingSDKTrack(const std::string& thinkingAppID, const std::string& eventName,
                                       const std::string& jsonObjectStr);
    static void start_thinkingSDKUserSet(const std::string& jsonObject);
    static void start_thinkingSDKUserSet(const std::string& thinkingAppID, const std::string& jsonObject);
    static void start_thinkingSDKSetDistinctId(const std::string& distinctId);
    static void start_thinkingSDKSetDistinctId(const std::string& thinkingAppID, const std::string& distinctId);
    static void start_thinkingSDKSetTrackStatus(int status);
    static void start_thinkingSDKSetTrackStatus(const std::string& thinkingAppID, int status);
    static void start_thinkingSDKSetDynamicSuperProperties(DynamicSuperPropertiesCallback callback);
    static void start_thinkingSDKSetDynamicSuperProperties(const std::string& thinkingAppID,
                                                           DynamicSuperPropertiesCallback callback);
    static void start_thinkingSDKFlush();
    static void start_thinkingSDKFlush(const std::string& thinkingAppID);
    static void start_thinkingSDKUserSetOnce(const std::string& jsonObject);
    static void start_thinkingSDKUserSetOnce(const std::string& thinkingAppID, const std::string& jsonObject);

    // 1, 2, 3 as they are; anything else 4.
    static int MapTrackStatusCode(int status);
};

}  // namespace KovaSDK::Core::Runtime::Event
