#pragma once
// Ads through AdMob: each show operation asks the native ad class with the platform ADPlatform.ADMOB,
// read anew on every call, and hands every answer to the callback (on the native SDK's thread).
//
//   AdMobAgent::Instance()->ShowRewardedAd("level_end", [](const ShowAdResult& r) { ... });
//
// One shared instance per process, made on first use; the constructor is private. The two class handles
// (KovaAD, ADPlatform) are made by that constructor and held for the process.
// Failure: errors of the Java bridge and an empty callback pass to the caller; no callback runs then.
#include <memory>
#include <string>

#include "kovasdk/modules/mediation/BaseMediationAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Mediation {

class AdMobAgent : public BaseMediationAgent {
public:
    // The shared instance; a constructor error fails this and every later use (InitializationError).
    static std::shared_ptr<AdMobAgent> Instance();

    void ShowRewardedAd(const std::string& placement, Callback callback) override;
    void ShowInterstitialAd(Callback callback) override;
    void ShowRewardedInterstitialAd(Callback callback) override;
    std::string ToString() const override { return "KovaSDK.Modules.Mediation.AdMobAgent"; }

private:
    struct Made;
    AdMobAgent();
    static void Init();

    static platform::jni::JavaClass* _kovaAD;
    static platform::jni::JavaClass* _adPlatform;
};

}  // namespace KovaSDK::Modules::Mediation
