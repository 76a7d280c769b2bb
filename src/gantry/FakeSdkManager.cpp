/*
 * Operations that answer do so before they return, and only through the success callback; the
 * failure callbacks are unnamed parameters that never run. Instance() builds the component on
 * demand, while CreateInstance() also publishes it as the facade that callers find through
 * SdkManager. The setters for game facts in this code only log: GetPlatformId() gives an empty
 * text even after SetPlatformId().
 */
#include "gantry/FakeSdkManager.h"

#include <fmt/format.h>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Scenes.h"

engine::Ref<FakeSdkManager> FakeSdkManager::m_Instance;
engine::Ref<engine::SceneObject> FakeSdkManager::s_SingletonGO;

namespace {
using engine::Log;
}

// Reuses the component while m_Instance holds one. Otherwise it adds a new component to the
// carrier object, making the carrier first if that is missing too, so a component lost on its own
// comes back on the same carrier.
FakeSdkManager& FakeSdkManager::Instance() {
    if (m_Instance) return *m_Instance;
    if (!s_SingletonGO) {
        engine::SceneObject& carrier = engine::Scenes::CreateObject("_SDKManager");
        // Without this the carrier, and the facade on it, would go away with the scene it was made
        // in.
        carrier.KeepAcrossSceneLoads();
        s_SingletonGO = carrier;
    }
    m_Instance = s_SingletonGO->Add<FakeSdkManager>();
    return *m_Instance;
}

// Instance() alone publishes nothing; SdkManager::Instance() returns this object only once
// SetInstance has run here.
FakeSdkManager& FakeSdkManager::CreateInstance() {
    FakeSdkManager& instance = Instance();
    SetInstance(&instance);
    return instance;
}

// Withdraws the facade so that SdkManager::Instance() stops handing out this object. Another
// implementation installed in the meantime stays, because the exchange matches this pointer only.
void FakeSdkManager::OnDestroy() {
    UninstallIfInstalled();
    // The comparison spares a newer instance that already took the slot.
    if (m_Instance.GetUnchecked() == this) m_Instance = nullptr;
}

void FakeSdkManager::SetSendQuesitionCallBack(Action) { Log::Info("SetSendQuesitionCallBack"); }

// onSuccess runs inside the call, so whatever the callback relies on must be ready before InitSDK
// is called.
void FakeSdkManager::InitSDK(TextCallback onSuccess, TextCallback) {
    Log::Info("InitSDK");
    if (onSuccess) onSuccess("InitSDK");
}

// The id is 0, so UserInfo::IsValid() is false for this record although account and token are
// filled.
void FakeSdkManager::Login(LoginCallback onSuccess, TextCallback) {
    Log::Info("Login");
    if (onSuccess) onSuccess(UserInfo(0, "dev-account", "nul-sigma", "dev-distinct"));
}

// Answers with a text only: the binding flag and the stored profile do not change, and
// FbBindCallback does not run.
void FakeSdkManager::BindFacebookAccount(TextCallback onSuccess, TextCallback) {
    Log::Info("FakeSDK: BindFacebookAccount");
    if (onSuccess) onSuccess("FbName");
}

void FakeSdkManager::UploadRoleInfo() { Log::Info("UploadRoleInfo"); }

void FakeSdkManager::Questionnaire(TextCallback onSuccess, TextCallback) {
    Log::Info("Questionnaire");
    if (onSuccess) onSuccess("Questionnaire Success");
}

void FakeSdkManager::Complaint() { Log::Info("Complaint"); }

// The ad callback is dropped, so a caller must not block until an ad event arrives.
void FakeSdkManager::ShowRewardAd(const std::string&, AdCallback) { Log::Info("ShowRewardAd"); }

void FakeSdkManager::ShowInterstitialAd(AdCallback) { Log::Info("ShowInterstitialAd"); }

void FakeSdkManager::BuyProduct(const OrderInfo&, TextCallback, TextCallback) { Log::Info("BuyProduct"); }

void FakeSdkManager::GetProductDetails(const std::vector<std::string>&, ProductDetailsCallback, TextCallback) {
    Log::Info("GetProductDetails");
}

void FakeSdkManager::Recover() { Log::Info("Recover"); }

void FakeSdkManager::TDAnalyticsInitProperties(foundation::Dictionary& baseProperties) {
    Log::Info(fmt::format("[Fake][TDAnalyticsInitProperties] baseProperties = {0}", baseProperties.ToString()));
}

// The map is neither read nor extended here.
void FakeSdkManager::TDAnalyticsTrack(const std::string& eventName, foundation::Dictionary*) {
    Log::Info("[Fake][TDAnalyticsTrack] eventName = " + eventName);
}

void FakeSdkManager::TDTrack_ClientGuildStep(std::int32_t stepId, const std::string& roleId, std::int64_t) {
    Log::Info(fmt::format("[Fake][TDTrack_ClientGuildStep] roleId = {0}, stepId = {1}", roleId, stepId));
}

void FakeSdkManager::AdjustTrack(const std::string& eventName, const std::string& eventToken,
                                 foundation::Dictionary*) {
    Log::Info("AdjustTrack eventName:" + eventName + "  eventToken:" + eventToken);
}

void FakeSdkManager::TrackRevenue(const std::string& eventName, const std::string& eventToken, double price,
                                  const std::string& currency, foundation::Dictionary* properties) {
    // Null properties print as an empty text after the colon.
    Log::Info(fmt::format("TrackRevenue eventName:{0}  eventToken:{1}  price:{2}  currency:{3}\nproperties:{4}",
                          eventName, eventToken, foundation::Value::ToString(price), currency,
                          properties ? properties->ToString() : std::string()));
}

std::string FakeSdkManager::GetPlatformId() {
    Log::Info("GetPlatformId");
    return "";
}

void FakeSdkManager::SetPlatformId(const std::string&) { Log::Info("SetPlatformId"); }
void FakeSdkManager::SetRoleName(const std::string&) { Log::Info("SetRoleName"); }
void FakeSdkManager::SetRoleId(const std::string&) { Log::Info("SetRoleId"); }
void FakeSdkManager::SetUserId(const std::string&) { Log::Info("SetUserId"); }
void FakeSdkManager::SetServerId(const std::string&) { Log::Info("SetServerId"); }
void FakeSdkManager::SetGlobalUrl(const std::string&) { Log::Info("SetGlobalUrl"); }
void FakeSdkManager::SetRoleCreateTime(std::int64_t) { Log::Info("SetRoleCreateTime"); }
void FakeSdkManager::SetGameLogicInfo(const std::string&, const std::string&, const std::string&, const std::string&,
                                      std::int64_t, const std::string&) {
    Log::Info("SetGameLogicInfo");
}

// Builds a new table per call with the same 15 keys, set in the same order, as
// KovaSdkManager::GetDeviceInfo(). Keys without a local source hold an empty text instead of being
// left out, so a lookup by key still finds them.
foundation::Dictionary FakeSdkManager::GetDeviceInfo() {
    const std::string language = engine::App::SystemLanguage();
    foundation::Dictionary info(8);
    info.Set("#distinct_id", "devdistinct");
    info.Set("#device_id", engine::Device::UniqueIdentifier());
    info.Set("#os", "Android");
    info.Set("#os_version", engine::Device::OperatingSystem());
    info.Set("#device_model", engine::Device::Model());
    info.Set("#system_language", language);
    info.Set("kova_login_way", "");
    info.Set("kova_open_id", "");
    info.Set("kova_version", "");
    info.Set("open_id", "");
    info.Set("ClientLanguage", language);
    info.Set("GameID", "jix");
    info.Set("ChannelID", "GooglePlay");
    info.Set("SubChannelID", "");
    info.Set("PushToken", "");
    for (const auto& [key, value] : info) Log::Info("[FakeSDK] DeviceInfo: " + key + ":" + value.ToString());
    return info;
}

void FakeSdkManager::UserCenter(TextCallback, TextCallback) { Log::Info("OpenUserCenter"); }

void FakeSdkManager::GetPushToken(PushTokenCallback onSuccess) {
    Instance().SdkData().Set("PushToken", "mock-note-value");
    if (onSuccess) onSuccess("", "");
}
