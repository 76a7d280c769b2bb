#pragma once
// Ads through AppLovin MAX: as AdMobAgent, with the platform ADPlatform.APPLOVIN; the rewarded
// interstitial is not implemented (NotImplementedError, no native call, no callback).
// One shared instance per process with its own pair of class handles, held for the process.
#include <memory>
#include <string>

#include "kovasdk/modules/mediation/BaseMediationAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Mediation {

class AppLovinMaxAgent : public BaseMediationAgent {
public:
    static std::shared_ptr<AppLovinMaxAgent> Instance();

    void ShowRewardedAd(const std::string& placement, Callback callback) override;
    void ShowInterstitialAd(Callback callback) override;
    void ShowRewardedInterstitialAd(Callback callback) override;
    std::string ToString() const override { return "KovaSDK.Modules.Mediation.AppLovinMaxAgent"; }

private:
    struct Made;
    AppLovinMaxAgent();
    static void Init();

    static platform::jni::JavaClass* _kovaAD;
    static platform::jni::JavaClass* _adPlatform;
};

}  // namespace KovaSDK::Modules::Mediation
