/*
 * Forwards user data and events to the analytics client, addressing each configured project by its
 * app id. The static kType registers the class at load time; the first request for the shared
 * instance runs the constructor and so Init, which reads the configuration and prepares the
 * projects. Later operations loop over the instance list kept in _taConfig. Error events take a
 * separate route through _errorTrackerAppId, and the tracking forms without a token forward to
 * those with one, which ignore it.
 */
#include "kovasdk/modules/analytics/ThinkingDataAgent.h"

#include "common/Error.h"
#include "common/Utf.h"
#include "engine/Log.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/AnalyticsSettings.h"
#include "platform/analytics/NetworkError.h"

namespace KovaSDK::Modules::Analytics {
namespace {

using platform::analytics::AnalyticsClient;

// Registering creates no agent: the definition only holds a function that fetches the shared
// instance when the "Instance" property is read.
const TesseraType kType(SharedAgentType<ThinkingDataAgent>(ThinkingDataAgent::kFullName));

// Lets callers pass null where the client is given a dictionary. The static object lives until the
// process ends, so the returned reference does not dangle.
const common::Dictionary& OrEmpty(const common::Dictionary* properties) {
    static const common::Dictionary empty;
    return properties ? *properties : empty;
}

}  // namespace

std::shared_ptr<ThinkingDataAgent> ThinkingDataAgent::Instance() {
    return platform::hotupdate::SharedInstance<ThinkingDataAgent>();
}

ThinkingDataAgent::ThinkingDataAgent() { Init(); }

void ThinkingDataAgent::Init() {
    engine::Log::Info("ThinkingDataAgent Init.");
    _agentConfig = KovaSDK::Config::ModuleConfig::GetAgent("ThinkingData");
    _taConfig = KovaSDK::Config::ModuleConfig::ReadParams<Config>(_agentConfig);

    // Calibration comes before any project is initialised. Only a NetworkError is tolerated;
    // another exception leaves the constructor, and no agent is made.
    try {
        AnalyticsClient::CalibrateTimeWithNtp(platform::analytics::AnalyticsSettings::Current().ntp_server);
    } catch (const platform::analytics::NetworkError& error) {
        engine::Log::Warning(std::string("Something wrong happened when calibrate ThinkingData track time, error: ") +
                             error.what());
    }

    // The other operations dereference Instances without testing it and rely on this check. An
    // empty list is accepted: their loops then do nothing and FirstAppId returns no value.
    if (!_taConfig.Instances)
        throw foundation::InvalidDataError("ThinkingDataAgent Init Error: no instances configured");

    for (const auto& instance : *_taConfig.Instances) {
        const std::string appId = instance.AppID.value_or("");
        const std::string serverUrl = instance.ServerURL.value_or("");
        // Comes first in the round because the automatic tracking and distinct id calls below
        // address the project by this app id.
        AnalyticsClient::Init(appId, serverUrl);
        if (instance.IsErrorTracker) {
            // The last flagged instance wins: with trackers "A" and then "B", error events go to
            // "B" alone, while both still receive user properties and logins. If the last one has
            // no app id, the field ends up without a value.
            _errorTrackerAppId = instance.AppID;
        } else {
            try {
                AnalyticsClient::EnableAutoTrack(kAutoTrackMask, {}, appId);
            } catch (const foundation::ArgumentMissingError&) {
                // Only a missing argument is reworded, as a hint about the app id and server
                // address, with the caught exception kept as its cause. Init stops here, so later
                // instances are not set up.
                throw foundation::ArgumentMissingError(
                    "ThinkingDataAgent Init Error: 数数app_id, 和server_url为重要配置, 否则数据上报功能不能正常工作。 "
                    "请参考文档: docs/analytics.md",
                    std::current_exception());
            }
        }
        engine::Log::Info("ThinkingData Init AppID:" + common::text::MaskAllButLast4(appId) + ",ServerUrl:" + serverUrl +
                          ",DistinctId:" + AnalyticsClient::GetDistinctId(appId));
    }

    AnalyticsClient::EnableLog(_taConfig.IsEnableLog);
}

std::optional<std::string> ThinkingDataAgent::FirstAppId() const {
    if (!_taConfig.Instances || _taConfig.Instances->empty()) return std::nullopt;
    // Only the front entry counts: if it has no app id, a second entry that has one is not tried.
    const auto& appId = _taConfig.Instances->front().AppID;
    if (!appId || appId->empty()) return std::nullopt;
    return appId;
}

void ThinkingDataAgent::UserSet(const common::Dictionary* properties) {
    for (const auto& instance : *_taConfig.Instances)
        AnalyticsClient::UserSet(OrEmpty(properties), instance.AppID.value_or(""));
}

void ThinkingDataAgent::UserSetOnce(const common::Dictionary* properties) {
    for (const auto& instance : *_taConfig.Instances)
        AnalyticsClient::UserSetOnce(OrEmpty(properties), instance.AppID.value_or(""));
}

void ThinkingDataAgent::Login(const std::string& accountId) {
    for (const auto& instance : *_taConfig.Instances) AnalyticsClient::Login(accountId, instance.AppID.value_or(""));
}

std::string ThinkingDataAgent::GetDistinctID() { return AnalyticsClient::GetDistinctId(""); }

void ThinkingDataAgent::SetSuperProperties(const common::Dictionary* properties) {
    for (const auto& instance : *_taConfig.Instances)
        AnalyticsClient::SetSuperProperties(OrEmpty(properties), instance.AppID.value_or(""));
}

std::optional<common::Dictionary> ThinkingDataAgent::GetSuperProperties() {
    auto appId = FirstAppId();
    if (!appId) return std::nullopt;
    return AnalyticsClient::GetSuperProperties(*appId);
}

std::optional<common::Dictionary> ThinkingDataAgent::GetPresetProperties() {
    auto appId = FirstAppId();
    if (!appId) return std::nullopt;
    return AnalyticsClient::GetPresetProperties(*appId);
}

void ThinkingDataAgent::Track(const std::string& eventName, const common::Dictionary* properties) {
    Track(eventName, std::nullopt, properties);
}

void ThinkingDataAgent::Track(const std::string& eventName, const std::optional<std::string>&,
                              const common::Dictionary* properties) {
    // With three instances of which one is the error tracker, an event is sent twice.
    for (const auto& instance : *_taConfig.Instances)
        if (!instance.IsErrorTracker)
            AnalyticsClient::Track(eventName, OrEmpty(properties), instance.AppID.value_or(""));
}

void ThinkingDataAgent::TrackRevenue(const std::string& eventName, double price, const std::string& currency,
                                     common::Dictionary* properties) {
    TrackRevenue(eventName, std::nullopt, price, currency, properties);
}

void ThinkingDataAgent::TrackRevenue(const std::string& eventName, const std::optional<std::string>&, double price,
                                     const std::string& currency, common::Dictionary* properties) {
    for (const auto& instance : *_taConfig.Instances) {
        if (instance.IsErrorTracker) continue;
        // Null cannot be replaced through OrEmpty as in Track, because price and currency have to
        // be written into the dictionary. The test sits inside the loop, so null raises no error
        // when there is no regular instance.
        if (!properties) throw foundation::ArgumentMissingError("properties");
        properties->Set("price", price);
        properties->Set("currency", currency);
        AnalyticsClient::Track(eventName, *properties, instance.AppID.value_or(""));
    }
}

void ThinkingDataAgent::TrackError(const std::string& eventName, const common::Dictionary* properties) {
    // Empty when no instance is flagged or the last flagged one has no app id. An app id that is
    // present but blank still counts as set and goes on to the client.
    if (!_errorTrackerAppId) {
        engine::Log::Warning(
            "TrackError method was called without is_error_tracker instance was set, error event will not be sent.");
        return;
    }
    AnalyticsClient::Track(eventName, OrEmpty(properties), *_errorTrackerAppId);
}

}  // namespace KovaSDK::Modules::Analytics
