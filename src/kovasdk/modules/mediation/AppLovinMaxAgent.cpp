/*
 * Shows rewarded and interstitial ads through static Java calls, passing the AppLovin platform
 * constant and a proxy made from the callback. The constructor fills this class's own static
 * handles through Init, separately from those of AdMobAgent, so neither agent depends on the other
 * having been made.
 */
#include "kovasdk/modules/mediation/AppLovinMaxAgent.h"

#include "common/Error.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Mediation {

using KovaSDK::Bean::Result::CallbackConverter;
using KovaSDK::Bean::Result::ShowAdResult;
using platform::jni::JavaObject;

// Null until Init runs; only the show methods read them, and those need an object whose
// constructor has already finished.
platform::jni::JavaClass* AppLovinMaxAgent::_kovaAD = nullptr;
platform::jni::JavaClass* AppLovinMaxAgent::_adPlatform = nullptr;

// The shared instance's type: a member, so it may call the private constructor.
struct AppLovinMaxAgent::Made final : AppLovinMaxAgent {};

AppLovinMaxAgent::AppLovinMaxAgent() { Init(); }

void AppLovinMaxAgent::Init() {
    // Never freed: the handles live for the process, past the static destructors.
    _kovaAD = new platform::jni::JavaClass(NativeSdk::kKovaADClass);
    _adPlatform = new platform::jni::JavaClass(NativeSdk::kADPlatformClass);
}

std::shared_ptr<AppLovinMaxAgent> AppLovinMaxAgent::Instance() { return platform::hotupdate::SharedInstance<Made>(); }

void AppLovinMaxAgent::ShowRewardedAd(const std::string& placement, Callback callback) {
    // The proxy must exist before the native call because it is the call's last argument.
    // Registering it first also means an empty callback stops the request here.
    auto proxy = CallbackConverter::Register<ShowAdResult>(std::move(callback));
    auto platform = _adPlatform->GetStatic<JavaObject>(NativeSdk::kAPPLOVIN);
    _kovaAD->CallStatic(NativeSdk::kShowRewardAd, placement, platform, proxy);
}

void AppLovinMaxAgent::ShowInterstitialAd(Callback callback) {
    auto proxy = CallbackConverter::Register<ShowAdResult>(std::move(callback));
    auto platform = _adPlatform->GetStatic<JavaObject>(NativeSdk::kAPPLOVIN);
    _kovaAD->CallStatic(NativeSdk::kShowInterstitialAd, platform, proxy);
}

// The error is thrown on the caller's thread, so code holding a BaseMediationAgent must expect an
// exception from this operation and not wait for a failed result.
void AppLovinMaxAgent::ShowRewardedInterstitialAd(Callback /*callback*/) {
    throw foundation::NotImplementedError("AppLovinMaxAgent.ShowRewardedInterstitialAd is not implemented");
}

namespace {

// Instance only: the constructor is private.
const KovaSDK::Modules::TesseraType kType(
    platform::hotupdate::TypeDefinition("KovaSDK.Modules.Mediation.AppLovinMaxAgent").Property("Instance", [] {
        return std::static_pointer_cast<platform::hotupdate::Reflectable>(AppLovinMaxAgent::Instance());
    }));

}  // namespace

}  // namespace KovaSDK::Modules::Mediation
