#pragma once
// The native SDK's Java surface: every class and method name the agents call, and the two handles they
// start from. Calls are made on the main thread; answers arrive later on a thread of the native SDK.
#include "platform/jni/Java.h"

namespace KovaSDK {

class NativeSdk {
public:
    // Classes.
    static constexpr const char* kKovaSDKClass = "com.vaskel.kovasdk.control.KovaSDK";
    static constexpr const char* kKovaADClass = "com.vaskel.kovaAd.KovaAD";
    static constexpr const char* kADPlatformClass = "com.vaskel.kovaAd.constant.ADPlatform";
    static constexpr const char* kOrderInfoBeanClass = "com.vaskel.kovasdk.bean.QDOrderInfoBean";
    static constexpr const char* kCommonCallbackInterface = "com.vaskel.kovasdk.callback.QDCommonCallback";
    static constexpr const char* kDynamicSuperPropertiesInterface =
        "com.vaskel.kovasdk.callback.QDDynamicSuperPropertiesHandler";
    static constexpr const char* kPlayerClass = "engine.bridge.Player";

    // Static members.
    static constexpr const char* kGetInstance = "getInstance";
    static constexpr const char* kCurrentActivity = "currentActivity";
    static constexpr const char* kADMOB = "ADMOB";
    static constexpr const char* kAPPLOVIN = "APPLOVIN";

    // KovaSDK's methods (cb: a CommonCallback answered with the result named).
    static constexpr const char* kInit = "init";                    // activity, appId, appKey, requestUrl, true, cb: InitResult
    static constexpr const char* kLogin = "login";                  // cb: LoginResult
    static constexpr const char* kReLogin = "reLogin";              // cb: LoginResult
    static constexpr const char* kExplicitLogin = "explicitLogin";  // termsUrl, privacyUrl, cb: LoginResult
    static constexpr const char* kSwitchAccount = "switchAccount";  // termsUrl, privacyUrl, cb: LoginResult
    static constexpr const char* kLogout = "logout";                // cb: BasicResult
    static constexpr const char* kDeleteAccount = "deleteAccount";  // cb: BasicResult
    static constexpr const char* kGetBindList = "getBindList";      // cb: GetConnectionResult
    static constexpr const char* kBindThird = "bindThird";          // int provider, cb: BasicResult
    static constexpr const char* kGetAvatar = "getAvatar";          // int provider, cb: BasicResult; returns String
    static constexpr const char* kShowUserInfo = "showUserInfo";    // cb: UserCenterResult
    static constexpr const char* kFacebookGetUserInfo = "facebookGetUserInfo";  // cb: GetUserInfoResult
    static constexpr const char* kUploadRole = "uploadRole";  // serverId, serverName, roleId, roleName, vip, level, cb
    static constexpr const char* kPay = "pay";                // order bean, cb: BasicResult
    static constexpr const char* kAlipay = "alipay";          // order bean, cb: BasicResult
    static constexpr const char* kWxpay = "wxpay";            // order bean, cb: BasicResult
    static constexpr const char* kRecover = "recover";
    static constexpr const char* kGetInAPPSkuDetail = "getInAPPSkuDetail";  // String[] ids, cb: GetProductDetailsResult
    static constexpr const char* kGetSUBSSkuDetail = "getSUBSSkuDetail";    // String[] ids, cb: GetProductDetailsResult
    static constexpr const char* kQuestionnaire = "questionnaire";          // code, cb: QuestionnaireResult
    static constexpr const char* kGetPushToken = "getPushToken";            // cb: GetPushTokenResult
    static constexpr const char* kSetCustomerServiceUserInfo = "setCustomerServiceUserInfo";  // String[] k, v, ...
    static constexpr const char* kShowCustomerServiceChat = "showCustomerServiceChat";
    static constexpr const char* kShowCustomerServiceFAQs = "showCustomerServiceFAQs";

    // KovaAD's static methods.
    static constexpr const char* kShowRewardAd = "showRewardAd";  // placement, ADPlatform, cb: ShowAdResult
    static constexpr const char* kShowInterstitialAd = "showInterstitialAd";                  // ADPlatform, cb
    static constexpr const char* kShowRewardedInterstitialAd = "showRewardedInterstitialAd";  // ADPlatform, cb

    // The SDK singleton, KovaSDK.getInstance(); the class handle is released before returning.
    static platform::jni::JavaObject Instance();
    // The app's current Android activity, engine.bridge.Player.currentActivity.
    static platform::jni::JavaObject CurrentActivity();
    // ADPlatform.ADMOB or ADPlatform.APPLOVIN.
    static platform::jni::JavaObject AdPlatform(const char* name);
};

}  // namespace KovaSDK
