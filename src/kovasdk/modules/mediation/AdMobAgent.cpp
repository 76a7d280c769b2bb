/*
 * Shows three kinds of ad through static Java calls, each on the same path: wrap the callback in a
 * proxy, read the platform constant, then call the ad class with both. The class handles are
 * static members filled by the private constructor through Init, so they are ready before any
 * caller can hold an agent.
 */
#include "kovasdk/modules/mediation/AdMobAgent.h"

#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Mediation {

using KovaSDK::Bean::Result::CallbackConverter;
using KovaSDK::Bean::Result::ShowAdResult;
using platform::jni::JavaObject;

// Null until Init runs. The show methods dereference both handles unchecked, which relies on no
// object existing before the constructor has filled them.
platform::jni::JavaClass* AdMobAgent::_kovaAD = nullptr;
platform::jni::JavaClass* AdMobAgent::_adPlatform = nullptr;

// The shared instance's type: a member, so it may call the private constructor.
struct AdMobAgent::Made final : AdMobAgent {};

AdMobAgent::AdMobAgent() { Init(); }

void AdMobAgent::Init() {
    // Never freed: the handles live for the process, past the static destructors.
    _kovaAD = new platform::jni::JavaClass(NativeSdk::kKovaADClass);
    _adPlatform = new platform::jni::JavaClass(NativeSdk::kADPlatformClass);
}

std::shared_ptr<AdMobAgent> AdMobAgent::Instance() { return platform::hotupdate::SharedInstance<Made>(); }

void AdMobAgent::ShowRewardedAd(const std::string& placement, Callback callback) {
    // Registration comes first, so an empty callback fails before the platform is read or an ad
    // requested. The callback is moved into it and must not be used below.
    auto proxy = CallbackConverter::Register<ShowAdResult>(std::move(callback));
    auto platform = _adPlatform->GetStatic<JavaObject>(NativeSdk::kADMOB);
    // The placement goes ahead of the platform; the two interstitial calls pass only platform and
    // proxy.
    _kovaAD->CallStatic(NativeSdk::kShowRewardAd, placement, platform, proxy);
}

void AdMobAgent::ShowInterstitialAd(Callback callback) {
    auto proxy = CallbackConverter::Register<ShowAdResult>(std::move(callback));
    auto platform = _adPlatform->GetStatic<JavaObject>(NativeSdk::kADMOB);
    _kovaAD->CallStatic(NativeSdk::kShowInterstitialAd, platform, proxy);
}

void AdMobAgent::ShowRewardedInterstitialAd(Callback callback) {
    auto proxy = CallbackConverter::Register<ShowAdResult>(std::move(callback));
    auto platform = _adPlatform->GetStatic<JavaObject>(NativeSdk::kADMOB);
    _kovaAD->CallStatic(NativeSdk::kShowRewardedInterstitialAd, platform, proxy);
}

namespace {

// Instance only: the constructor is private.
const KovaSDK::Modules::TesseraType kType(
    platform::hotupdate::TypeDefinition("KovaSDK.Modules.Mediation.AdMobAgent").Property("Instance", [] {
        return std::static_pointer_cast<platform::hotupdate::Reflectable>(AdMobAgent::Instance());
    }));

}  // namespace

}  // namespace KovaSDK::Modules::Mediation
