#pragma once
// The offline facade: needs no publisher SDK. Each operation writes one info line to the engine log and
// answers at once with fixed placeholder values, or never. Callbacks run inside the call that triggers them.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "gantry/SdkManager.h"

class FakeSdkManager : public engine::Component, public SdkManager {
public:
    FakeSdkManager() = default;

    // The single instance, created on first use on the "_SDKManager" object that survives scene loads.
    // Main thread.
    static FakeSdkManager& Instance();
    // Installs Instance() as SdkManager::Instance() and returns it.
    static FakeSdkManager& CreateInstance();

    // Not a facade member; logs and does nothing else.
    void SetSendQuesitionCallBack(Action action);

    bool IsFacebookBinded() const override { return m_IsFacebookBinded; }
    void SetIsFacebookBinded(bool value) override { m_IsFacebookBinded = value; }
    SdkDataAdapter& SdkData() override { return m_Data; }
    FacebookInfo FbInfo() const override { return m_fbInfo; }
    void SetFbInfo(FacebookInfo value) override { m_fbInfo = std::move(value); }
    Action FbBindCallback() const override { return m_FbBindCallback; }
    void SetFbBindCallback(Action value) override { m_FbBindCallback = std::move(value); }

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

protected:
    // A destroyed instance stops being the installed facade; the next Instance() makes a new one.
    void OnDestroy() override;

private:
    static engine::Ref<FakeSdkManager> m_Instance;
    static engine::Ref<engine::SceneObject> s_SingletonGO;

    SdkDataAdapter m_Data;
    FacebookInfo m_fbInfo;
    Action m_FbBindCallback;
    bool m_IsFacebookBinded = false;
};
