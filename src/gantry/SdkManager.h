#pragma once
// The one facade through which the launcher and the downloaded game reach the publisher's platform
// services. Callers go through SdkManager::Instance(); two classes implement it, the publisher
// implementation and the offline FakeSdkManager.
//
// Callback contract, kept by every implementation:
//  1. Callbacks are given by the caller; an empty callback is skipped without error.
//  2. An operation with a success and a failure callback calls at most one of them, at most once per
//     call. An implementation that cannot serve an operation (no agent for it) calls neither. InitSDK is
//     always answered, by exactly one of its callbacks.
//  3. Message texts are for display and logging; callers decide by which callback runs.
//  4. An ad callback gets a status code (1 success; -1 with "SdkError" when an answer carried no result)
//     and a message, and may run several times for one request: once per reported ad event.
//  5. GetPushToken has no failure callback: an empty token is the failure.
//  6. A callback may run inside the call or later on another thread (the one on which the
//     implementation learns the outcome); callers that touch main-thread state switch threads themselves.
//  7. Maps passed to the analytics operations may be extended by the implementation; a caller that
//     reuses a map sees the added entries.
// Operations are called on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Value.h"
#include "gantry/FacebookInfo.h"
#include "gantry/OrderInfo.h"
#include "gantry/ProductDetail.h"
#include "gantry/RoleInfo.h"
#include "gantry/SdkDataAdapter.h"
#include "gantry/UserInfo.h"

class SdkManager {
public:
    using Action = std::function<void()>;
    using TextCallback = std::function<void(const std::string& message)>;
    using LoginCallback = std::function<void(const UserInfo& user)>;
    using AdCallback = std::function<void(std::int32_t code, const std::string& message)>;
    using ProductDetailsCallback = std::function<void(const std::vector<ProductDetail>& details)>;
    using PushTokenCallback = std::function<void(const std::string& token, const std::string& userId)>;

    class AD {
    public:
        enum class ResultType : std::int32_t { Fail = 0, Success = 1, Cancel = 2 };
    };

    virtual ~SdkManager() = default;

    // The installed implementation; null until one installs itself. Readable from any thread.
    static SdkManager* Instance() { return s_Instance.load(std::memory_order_acquire); }

    // Whether the account has a Facebook binding whose profile was requested.
    virtual bool IsFacebookBinded() const = 0;
    virtual void SetIsFacebookBinded(bool value) = 0;
    // The implementation's store; lives as long as the implementation.
    virtual SdkDataAdapter& SdkData() = 0;
    // The Facebook profile summary of the logged-in account.
    virtual FacebookInfo FbInfo() const = 0;
    virtual void SetFbInfo(FacebookInfo value) = 0;
    // Set by the game; called each time the implementation has stored a profile in FbInfo.
    virtual Action FbBindCallback() const = 0;
    virtual void SetFbBindCallback(Action value) = 0;

    // Starts the SDK; exactly one callback runs, once.
    virtual void InitSDK(TextCallback onSuccess, TextCallback onFailed) = 0;
    // onSuccess with the logged-in user's record, or onFailed with a message.
    virtual void Login(LoginCallback onSuccess, TextCallback onFailed) = 0;
    // Binds the account to Facebook; the profile may follow later through FbInfo and FbBindCallback.
    virtual void BindFacebookAccount(TextCallback onSuccess, TextCallback onFailed) = 0;
    // Uploads the role facts set before; no answer.
    virtual void UploadRoleInfo() = 0;
    // Shows the questionnaire.
    virtual void Questionnaire(TextCallback onSuccess, TextCallback onFailed) = 0;
    // Opens the customer-service chat with the current role facts; no answer.
    virtual void Complaint() = 0;
    // Rewarded ad for the placement; adCallback once per reported ad event.
    virtual void ShowRewardAd(const std::string& placement, AdCallback adCallback) = 0;
    // Interstitial ad; adCallback as above.
    virtual void ShowInterstitialAd(AdCallback adCallback) = 0;
    // Starts a purchase.
    virtual void BuyProduct(const OrderInfo& product, TextCallback onSuccess, TextCallback onFailed) = 0;
    // onSuccess with one entry per product the store knows, or onFailed with a message.
    virtual void GetProductDetails(const std::vector<std::string>& productIds, ProductDetailsCallback onSuccess,
                                   TextCallback onFailed) = 0;
    // Asks the billing service to recover earlier purchases; no answer.
    virtual void Recover() = 0;
    // Properties sent with every later event; entries may be added to the given map.
    virtual void TDAnalyticsInitProperties(foundation::Dictionary& baseProperties) = 0;
    // An analytics event; entries may be added to a given map.
    virtual void TDAnalyticsTrack(const std::string& eventName, foundation::Dictionary* properties = nullptr) = 0;
    // The analytics step event of the client's start-up steps.
    virtual void TDTrack_ClientGuildStep(std::int32_t stepId, const std::string& roleId = "",
                                         std::int64_t roleCreateTime = 0) = 0;
    // An attribution event.
    virtual void AdjustTrack(const std::string& eventName, const std::string& eventToken,
                             foundation::Dictionary* properties = nullptr) = 0;
    // An attribution revenue event.
    virtual void TrackRevenue(const std::string& eventName, const std::string& eventToken, double price,
                              const std::string& currency, foundation::Dictionary* properties) = 0;
    // The platform id (the game service's server cluster).
    virtual std::string GetPlatformId() = 0;
    // Game facts that later operations carry.
    virtual void SetPlatformId(const std::string& platformId) = 0;
    virtual void SetRoleName(const std::string& roleName) = 0;
    virtual void SetRoleId(const std::string& roleId) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetServerId(const std::string& serverId) = 0;
    virtual void SetGlobalUrl(const std::string& globalUrl) = 0;
    // Milliseconds since 1970-01-01.
    virtual void SetRoleCreateTime(std::int64_t roleCreateTime) = 0;
    virtual void SetGameLogicInfo(const std::string& roleName, const std::string& roleId, const std::string& serverId,
                                  const std::string& userId, std::int64_t registerTime,
                                  const std::string& platformId) = 0;
    // A new device-information table of 15 entries in a fixed order, owned by the caller.
    virtual foundation::Dictionary GetDeviceInfo() = 0;
    // Opens the account's user centre.
    virtual void UserCenter(TextCallback onSuccess, TextCallback onFailed) = 0;
    // onSuccess once with the push token and the user id; both empty when there is no token.
    virtual void GetPushToken(PushTokenCallback onSuccess) = 0;

protected:
    // Installs an implementation (main thread); only implementing classes do.
    static void SetInstance(SdkManager* instance) { s_Instance.store(instance, std::memory_order_release); }
    // Clears the installed implementation when it is this one (an implementation that goes away).
    void UninstallIfInstalled() {
        SdkManager* self = this;
        s_Instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }

private:
    static std::atomic<SdkManager*> s_Instance;
};
