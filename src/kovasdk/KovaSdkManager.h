#pragma once
// The publisher implementation of the facade: each operation relays to the agent or the account manager that
// TesseraWrapper built and turns the typed answer into the facade's callbacks. It also holds the game facts
// (role, server, user, platform, role creation time) that later operations and analytics events carry.
//
// Threads: operations are called on the main thread; answers arrive on the native SDK's threads. What the
// answers touch (open id, Facebook profile and flag, the bind callback, the store) lives in one shared state
// under one lock, and an answer that arrives after the component is gone is dropped.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Value.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "gantry/SdkManager.h"

namespace KovaSDK {
struct KovaSdkSettings;
}

class KovaSdkManager : public engine::Component, public SdkManager {
public:
    enum class ResultType : std::int32_t { Fail = 0, Success = 1, Cancel = 2 };

    static constexpr const char* QuestionKey = "WNB8T2Q";
    static constexpr const char* kDebugModeResource = "KovaDebugMode";

    KovaSdkManager();

    // The single instance, created on first use on the "_SDKManager" object that survives scene loads.
    // Main thread.
    static KovaSdkManager& Instance();
    // Installs Instance() as SdkManager::Instance() and returns it.
    static KovaSdkManager& CreateInstance();

    bool IsFacebookBinded() const override;
    void SetIsFacebookBinded(bool value) override;
    SdkDataAdapter& SdkData() override;
    FacebookInfo FbInfo() const override;
    void SetFbInfo(FacebookInfo value) override;
    Action FbBindCallback() const override;
    void SetFbBindCallback(Action value) override;

    void InitSDK(TextCallback onSuccess, TextCallback onFailed) override;
    void Login(LoginCallback onSuccess, TextCallback onFailed) override;
    void BindFacebookAccount(TextCallback onSuccess, TextCallback onFailed) override;
    void UploadRoleInfo() override;
    void Questionnaire(TextCallback onSuccess, TextCallback onFailed) override;
    void Complaint() override;
    void ShowRewardAd(const std::string& placement, AdCallback adCallback) override;
    void ShowInterstitialAd(AdCallback adCallback) override;
    void BuyProduct(const OrderInfo& product, TextCallback onSuccess, TextCallback onFailed) override;
    void GetProductDetails(const std::vector<std::string>& productIds, ProductDetailsCallback onSuccess,
                           TextCallback onFailed) override;
    void Recover() override;
    void TDAnalyticsInitProperties(foundation::Dictionary& baseProperties) override;
    void TDAnalyticsTrack(const std::string& eventName, foundation::Dictionary* properties = nullptr) override;
    void TDTrack_ClientGuildStep(std::int32_t stepId, const std::string& roleId = "",
                                 std::int64_t roleCreateTime = 0) override;
    void AdjustTrack(const std::string& eventName, const std::string& eventToken,
                     foundation::Dictionary* properties = nullptr) override;
    void TrackRevenue(const std::string& eventName, const std::string& eventToken, double price,
                      const std::string& currency, foundation::Dictionary* properties) override;
    std::string GetPlatformId() override;
    void SetPlatformId(const std::string& platformId) override;
    void SetRoleName(const std::string& roleName) override;
    void SetRoleId(const std::string& roleId) override;
    void SetUserId(const std::string& userId) override;
    void SetServerId(const std::string& serverId) override;
    void SetGlobalUrl(const std::string& globalUrl) override;
    void SetRoleCreateTime(std::int64_t roleCreateTime) override;
    void SetGameLogicInfo(const std::string& roleName, const std::string& roleId, const std::string& serverId,
                          const std::string& userId, std::int64_t registerTime, const std::string& platformId) override;
    foundation::Dictionary GetDeviceInfo() override;
    void UserCenter(TextCallback onSuccess, TextCallback onFailed) override;
    void GetPushToken(PushTokenCallback onSuccess) override;

    // Fetches the account's Facebook profile, from the preference cache ("USER_INFO_FB_" + account) when it
    // holds one (answered inside the call), else from the account manager. An empty account changes nothing.
    void GetFacebookUserInfo(const std::string& account);

    // The current activity's language ("de"); "" without a JVM activity.
    std::string GetSystemLanguage();
    std::string GetClientLanguage() { return "en_US"; }
    // The first blank-separated word of the engine's OS text that begins with "Android", else "".
    std::string GetOsVersion();

    // 1970-01-01 00:00:00 local time taken to UTC with the zone offset in effect then, plus the milliseconds.
    static foundation::DateTime ConvertUtcToDateTime(std::int64_t millis);

    // Game facts (read by tests and the analytics relays).
    const std::string& RoleName() const { return _roleName; }
    const std::string& RoleId() const { return _roleId; }
    const std::string& ServerId() const { return _serverId; }
    const std::string& UserId() const { return _userId; }
    std::int64_t RoleCreateTime() const { return _roleCreateTime; }
    std::string SdkOpenId() const;

    struct Shared;

protected:
    // A destroyed instance stops being the installed facade; answers still on their way are dropped.
    void OnDestroy() override;

private:
    static engine::Ref<KovaSdkManager> m_Instance;
    static engine::Ref<engine::SceneObject> s_SingletonGO;

    std::string _gameId = "qvx";
    std::string _platformId;
    std::string _roleName;
    std::string _roleId;
    [[maybe_unused]] std::string _sectionId;
    std::string _serverId;
    std::int64_t _roleCreateTime = 0;
    std::string _userId;
    // Open id, Facebook profile and flag, bind callback and the store: what the native answers touch.
    std::shared_ptr<Shared> m_Shared;
    foundation::Dictionary m_DefaultAdjustDict;
};
