#pragma once
// The analytics agent: one shared instance that feeds every analytics project ("instance") of its
// configuration entry "ThinkingData" through platform::analytics::AnalyticsClient.
//   auto agent = ThinkingDataAgent::Instance();   // runs Init once per process; a failure repeats on every use
// Init: clock calibration against the ntp_server setting (a network failure only warns), then each instance
//   in list order (initialised, automatic events unless it is the error tracker, one log line), then the
//   client's log switch. No "instances": foundation::InvalidDataError.
// Which instances an operation reaches: user and super properties and Login all; tracking every regular
//   instance; TrackError the error tracker; the getters the first instance; GetDistinctID the client's default.
// Threads: Init on the thread that first asks for Instance; the rest on any thread (the client is thread-safe,
//   the agent's state is fixed after Init).
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovasdk/config/ModuleConfig.h"
#include "kovasdk/modules/analytics/BaseAnalyticsAgent.h"

namespace KovaSDK::Modules::Analytics {

class ThinkingDataAgent : public BaseAnalyticsAgent {
public:
    static constexpr const char* kFullName = "KovaSDK.Modules.Analytics.ThinkingDataAgent";
    // Automatic events of every regular instance: start, end, crash, install, scene loaded and unloaded.
    static constexpr int kAutoTrackMask = 243;

    struct InnerInstance {
        std::optional<std::string> AppID;
        std::optional<std::string> ServerURL;
        bool IsErrorTracker = false;
    };
    struct Config {
        std::optional<std::vector<InnerInstance>> Instances;
        bool IsEnableLog = false;
    };

    // The shared instance (made on first use; use this, not the constructor).
    static std::shared_ptr<ThinkingDataAgent> Instance();
    ThinkingDataAgent();

    std::string ToString() const override { return kFullName; }

    void UserSet(const common::Dictionary* properties) override;
    void UserSetOnce(const common::Dictionary* properties) override;
    void Login(const std::string& accountId) override;
    std::string GetDistinctID() override;
    void SetSuperProperties(const common::Dictionary* properties) override;
    std::optional<common::Dictionary> GetSuperProperties() override;
    std::optional<common::Dictionary> GetPresetProperties() override;
    void Track(const std::string& eventName, const common::Dictionary* properties) override;
    void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
               const common::Dictionary* properties) override;
    void TrackRevenue(const std::string& eventName, double price, const std::string& currency,
                      common::Dictionary* properties) override;
    // Writes "price" and "currency" into the caller's dictionary once a regular instance exists; throws
    // foundation::ArgumentMissingError "properties" then when it is none.
    void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                      const std::string& currency, common::Dictionary* properties) override;
    void TrackError(const std::string& eventName, const common::Dictionary* properties) override;

private:
    void Init();
    // The first instance's app id, or none when there is no instance or its app id is empty.
    std::optional<std::string> FirstAppId() const;

    KovaSDK::Config::ModuleConfig::Agent _agentConfig;
    Config _taConfig;
    std::optional<std::string> _errorTrackerAppId;
};

// Reading of the params, by their keys.
template <class C, class V>
    requires std::same_as<std::remove_const_t<C>, ThinkingDataAgent::InnerInstance>
void LanternSettingsFields(C& s, V&& visit) {
    visit("app_id", s.AppID);
    visit("server_url", s.ServerURL);
    visit("is_error_tracker", s.IsErrorTracker);
}
template <class C, class V>
    requires std::same_as<std::remove_const_t<C>, ThinkingDataAgent::Config>
void LanternSettingsFields(C& s, V&& visit) {
    visit("instances", s.Instances);
    visit("is_enable_log", s.IsEnableLog);
}

}  // namespace KovaSDK::Modules::Analytics
