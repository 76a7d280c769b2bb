#pragma once
// Base of the ad agents: each show operation hands every answer of the ad network to the callback,
// so one request may be answered several times (on the native SDK's thread). No state.
#include <functional>
#include <memory>
#include <string>

#include "kovasdk/core/Results.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Mediation {

class BaseMediationAgent : public platform::hotupdate::Reflectable {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::ShowAdResult&)>;

    virtual void ShowRewardedAd(const std::string& placement, Callback callback) = 0;
    virtual void ShowInterstitialAd(Callback callback) = 0;
    virtual void ShowRewardedInterstitialAd(Callback callback) = 0;

    // MediationAgentFactory::GetInstance(platform); does not use this object.
    std::shared_ptr<BaseMediationAgent> GetPlatform(const std::string& platform) const;
};

}  // namespace KovaSDK::Modules::Mediation
