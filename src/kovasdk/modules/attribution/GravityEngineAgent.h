#pragma once
// The GravityEngine attribution agent: one shared instance that puts the client's host on the scene object
// "GravityEngine", starts platform::analytics::GravityClient with its configuration entry "GravityEngine"
// (the analytics client's distinct id as client id) and reports events and payments once ready.
//   auto agent = GravityEngineAgent::Instance();   // on the main thread (it creates a scene object)
//   agent->SetIdentifier(account, &props);          // user initialisation; ready when it succeeds
// States: not ready (tracking warns and sends nothing) until InitializeCallbackImpl::onSuccess flushes the
// client and sets IsReady; onFailed leaves it as it was; nothing sets it back.
// Threads: creation on the main thread; tracking on any thread; the callback on the client's sender thread.
#include <atomic>
#include <concepts>
#include <memory>
#include <optional>
#include <string>

#include "kovasdk/modules/attribution/BaseAttributionAgent.h"
#include "platform/analytics/GravityClient.h"

namespace KovaSDK::Modules::Attribution {

class GravityEngineAgent : public BaseAttributionAgent {
public:
    static constexpr const char* kFullName = "KovaSDK.Modules.Attribution.GravityEngineAgent";

    struct Config {
        std::optional<std::string> AccessToken;
        bool IsDebug = false;
    };

    // The result receiver of the user initialisation.
    class InitializeCallbackImpl : public platform::analytics::InitializeCallback {
    public:
        void onFailed(const std::string& errorMsg) override;
        void onSuccess(const common::Dictionary& responseJson) override;
    };

    static std::atomic<bool> IsReady;

    // The shared instance (made on first use; use this, not the constructor).
    static std::shared_ptr<GravityEngineAgent> Instance();
    GravityEngineAgent();

    std::string ToString() const override { return kFullName; }

    // Reads "user_name" (text form, "" when absent) and "app_version" (a 32-bit integer, 0 when absent;
    // another kind: foundation::InvalidCastError); none: foundation::ArgumentMissingError "properties".
    void SetIdentifier(const std::string& accountId, const common::Dictionary* properties) override;
    void TrackRegister() override;
    void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
               const common::Dictionary* properties) override;
    // Needs "order_id" (foundation::ArgumentError, ready or not); the amount is price x 100 rounded half to
    // even, and must fit 32 bits (foundation::ArgumentError naming the price).
    void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                      const std::string& currency, common::Dictionary* properties) override;
    // Nothing.
    void TrackWechatAdShowEvent(const std::string& adType, const std::string& adUnit,
                                const common::Dictionary* properties);
};

template <class C, class V>
    requires std::same_as<std::remove_const_t<C>, GravityEngineAgent::Config>
void LanternSettingsFields(C& s, V&& visit) {
    visit("access_token", s.AccessToken);
    visit("is_debug", s.IsDebug);
}

}  // namespace KovaSDK::Modules::Attribution
