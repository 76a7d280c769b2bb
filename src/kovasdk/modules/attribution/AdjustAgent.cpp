/*
 * Starts the Adjust client when the agent is constructed and funnels both tracking calls into one
 * send path. Track and TrackRevenue differ only in the optional price and currency pair they hand
 * to _Track, which checks the token, copies the properties and sends the event. The agent object
 * holds no fields of its own; setup goes to the client through static calls, so construction has
 * to come before tracking.
 */
#include "kovasdk/modules/attribution/AdjustAgent.h"

#include <fmt/format.h>

#include "common/Error.h"
#include "common/Utf.h"
#include "engine/Log.h"
#include "kovasdk/config/ModuleConfig.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "platform/analytics/AdjustClient.h"
#include "platform/analytics/AnalyticsClient.h"

namespace KovaSDK::Modules::Attribution {
namespace {

using namespace platform::analytics;

// Built during static initialisation from the same kFullName that ToString returns, so the
// registered name and the reported name can't drift apart.
const TesseraType kType(SharedAgentType<AdjustAgent>(AdjustAgent::kFullName));

}  // namespace

std::shared_ptr<AdjustAgent> AdjustAgent::Instance() { return platform::hotupdate::SharedInstance<AdjustAgent>(); }

AdjustAgent::AdjustAgent() { Init(); }

void AdjustAgent::Init() {
    engine::Log::Info("AdjustAgent Init.");
    const auto config =
        KovaSDK::Config::ModuleConfig::ReadParams<Config>(KovaSDK::Config::ModuleConfig::GetAgent("Adjust"));

    // An absent app_token goes on as an empty string, while an empty facebook_app_id below is an
    // error.
    AdjustConfig adjustConfig(config.AppToken.value_or(""),
                              config.IsSandbox ? AdjustEnvironment::Sandbox : AdjustEnvironment::Production);
    if (config.IsSandbox) adjustConfig.SetLogLevel(AdjustLogLevel::Verbose);
    // Checked before Start, so a rejected id leaves the client unstarted. An absent id skips both
    // tests, "" throws, and any other text is set.
    if (config.FacebookAppID && config.FacebookAppID->empty())
        throw foundation::ArgumentError("facebookAppID for adjust must be set.");
    if (config.FacebookAppID) adjustConfig.SetFacebookAppId(*config.FacebookAppID);
    // Added ahead of Start so that the parameter is in place before the client begins to run.
    AdjustClient::AddGlobalCallbackParameter("ta_distinct_id", AnalyticsClient::GetDistinctId(""));
    AdjustClient::Start(adjustConfig);

    // The level is set above only for the sandbox; when the optional holds nothing, the log line
    // shows an empty LogLevel.
    const std::string logLevel = adjustConfig.LogLevel() ? platform::analytics::ToString(*adjustConfig.LogLevel()) : "";
    engine::Log::Info(fmt::format("Adjust Init AdjustConfig:AppToken={0},LogLevel={1},FbAppId={2}",
                                  common::text::MaskAllButLast4(adjustConfig.AppToken()), logLevel,
                                  config.FacebookAppID.value_or("")));
}

void AdjustAgent::SetIdentifier(const std::string&, const common::Dictionary*) {}

void AdjustAgent::TrackRegister() {}

void AdjustAgent::Track(const std::string& eventName, const std::optional<std::string>& eventToken,
                        const common::Dictionary* properties) {
    // nullopt, not a zero price, marks an event without revenue: TrackRevenue with price 0 still
    // reaches SetRevenue.
    _Track(eventName, eventToken, properties, std::nullopt);
}

void AdjustAgent::TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                               const std::string& currency, common::Dictionary* properties) {
    _Track(eventName, eventToken, properties, std::make_pair(price, currency));
}

void AdjustAgent::_Track(const std::string& eventName, const std::optional<std::string>& eventToken,
                         const common::Dictionary* properties,
                         const std::optional<std::pair<double, std::string>>& revenue) {
    // This test comes before the one on properties, so a call lacking both a token and properties
    // logs and returns instead of throwing.
    if (!eventToken || eventToken->empty()) {
        engine::Log::Error("Adjust Track eventToken is null or empty, eventName: " + eventName);
        return;
    }
    if (!properties) throw foundation::ArgumentMissingError("properties");
    // The event is identified by its token alone; eventName serves only the error line above and
    // isn't sent.
    AdjustEvent event(*eventToken);
    for (const auto& [key, value] : *properties) event.AddCallbackParameter(key, value.ToString());
    if (revenue) event.SetRevenue(revenue->first, revenue->second);
    AdjustClient::TrackEvent(event);
}

}  // namespace KovaSDK::Modules::Attribution
