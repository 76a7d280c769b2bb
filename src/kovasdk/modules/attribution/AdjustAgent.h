#pragma once
// The Adjust attribution agent: one shared instance that starts platform::analytics::AdjustClient with its
// configuration entry "Adjust" (joined to the analytics client's distinct id) and reports events by token.
//   auto agent = AdjustAgent::Instance();   // runs Init once per process; a failure repeats on every use
// Init fails on a missing entry and on an empty facebook_app_id (foundation::ArgumentError); an absent one
// passes. Threads: Init on the thread that first asks for Instance; tracking on any thread.
#include <concepts>
#include <memory>
#include <optional>
#include <string>

#include "kovasdk/modules/attribution/BaseAttributionAgent.h"

namespace KovaSDK::Modules::Attribution {

class AdjustAgent : public BaseAttributionAgent {
public:
    static constexpr const char* kFullName = "KovaSDK.Modules.Attribution.AdjustAgent";

    struct Config {
        std::optional<std::string> AppToken;
        std::optional<std::string> FacebookAppID;
        bool IsSandbox = false;
    };

    // The shared instance (made on first use; use this, not the constructor).
    static std::shared_ptr<AdjustAgent> Instance();
    AdjustAgent();

    std::string ToString() const override { return kFullName; }

    // Nothing: Adjust needs no identifier.
    void SetIdentifier(const std::string& accountId, const common::Dictionary* properties) override;
    void TrackRegister() override;
    // An empty or absent token: one error line, nothing sent. Otherwise every property becomes a callback
    // parameter (its text form); none: foundation::ArgumentMissingError "properties".
    void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
               const common::Dictionary* properties) override;
    // As Track, with the revenue.
    void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                      const std::string& currency, common::Dictionary* properties) override;

private:
    void Init();
    void _Track(const std::string& eventName, const std::optional<std::string>& eventToken,
                const common::Dictionary* properties, const std::optional<std::pair<double, std::string>>& revenue);
};

template <class C, class V>
    requires std::same_as<std::remove_const_t<C>, AdjustAgent::Config>
void LanternSettingsFields(C& s, V&& visit) {
    visit("app_token", s.AppToken);
    visit("facebook_app_id", s.FacebookAppID);
    visit("is_sandbox", s.IsSandbox);
}

}  // namespace KovaSDK::Modules::Attribution
