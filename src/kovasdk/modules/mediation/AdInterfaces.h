/*
 * Declares three independent contracts for showing an ad, which share one callback type taking a
 * ShowAdResult.
 */
#pragma once
// Ad interfaces of the SDK's public surface; no agent implements them.
#include <cstdint>
#include <functional>
#include <string>

#include "kovasdk/core/Results.h"

namespace KovaSDK::Interfaces {

using ShowAdCallback = std::function<void(const KovaSDK::Bean::Result::ShowAdResult&)>;

// The one contract here that names a placement.
class IRewardedAd {
public:
    virtual ~IRewardedAd() = default;
    virtual void ShowRewardedAd(const std::string& placement, ShowAdCallback callback) = 0;
};

class IInterstitialAd {
public:
    virtual ~IInterstitialAd() = default;
    virtual void ShowInterstitialAd(ShowAdCallback callback) = 0;
};

// Chooses the ad by a number passed at run time, where the other two contracts fix the kind by
// method.
class IAd {
public:
    virtual ~IAd() = default;
    virtual void Show(std::int32_t type, ShowAdCallback callback) = 0;
};

}  // namespace KovaSDK::Interfaces
