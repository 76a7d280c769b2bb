/*
 * Hands the facade's operations to the service agents that TesseraAccess supplies and translates
 * their results into the caller's callbacks. Each agent is looked up at the time of the call, and
 * an operation that finds none logs this. Answers can arrive after the component is gone, so the
 * callbacks hold the Shared state and check Alive() instead of touching the component. Login
 * stores the open id there and asks for the account's bindings; a Facebook binding leads through
 * FetchProfile and OnProfile to FbInfo and FbBindCallback. Role facts go into fields that uploads,
 * support chat and analytics read later, so set them first.
 */
#include "kovasdk/KovaSdkManager.h"

#include <atomic>
#include <ctime>
#include <exception>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "common/JsonText.h"
#include "common/Utf.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "kovasdk/KovaSdkSettings.h"
#include "kovasdk/TesseraAccess.h"
#include "kovasdk/core/AuthAgents.h"
#include "kovasdk/core/Records.h"
#include "kovasdk/core/Results.h"
#include "kovasdk/models/BillingModel.h"
#include "platform/jni/Java.h"

engine::Ref<KovaSdkManager> KovaSdkManager::m_Instance;
engine::Ref<engine::SceneObject> KovaSdkManager::s_SingletonGO;

// State that agent callbacks share with the component. Callbacks hold it by shared_ptr, so it
// stays valid after the component is destroyed. The mutex guards each member but data, which has
// its own lock.
struct KovaSdkManager::Shared {
    // std::mutex is not recursive: Alive() and OpenId() lock it themselves, so calling either with
    // the lock held would deadlock.
    mutable std::mutex mutex;
    // Set once, in OnDestroy, and never taken back.
    bool gone = false;
    // Account text of the last successful login, empty before the first. The Facebook profile is
    // cached under it, and the support chat sends it as the user id.
    std::string sdkOpenId;
    FacebookInfo fbInfo;
    Action fbBindCallback;
    bool isFacebookBinded = false;
    SdkDataAdapter data;

    bool Alive() const {
        std::lock_guard lock(mutex);
        return !gone;
    }
    // Returns a copy, so the text stays usable after the lock is released, even while a login on
    // another thread replaces it.
    std::string OpenId() const {
        std::lock_guard lock(mutex);
        return sdkOpenId;
    }
};

namespace {

using engine::Log;
using Shared = KovaSdkManager::Shared;
using KovaSDK::Enums::AuthAgents;
using namespace KovaSDK::Bean::Result;
using namespace KovaSDK::Core::Runtime::Bean::Result;
namespace tessera = KovaSDK::TesseraAccess;

// The account is appended, which gives each account its own cached profile: account "a1" uses the
// key "USER_INFO_FB_a1".
constexpr const char* kFbCachePrefix = "USER_INFO_FB_";
// Changing this key would cut the app off from ids saved by earlier runs.
constexpr const char* kPlatformIdKey = "GamePlatformId";

std::string TrueFalse(bool value) { return foundation::Value::ToString(value); }

// Only warns; no callback is informed. The void result lets a void operation write "return
// NotSet(...)" as its early exit.
void NotSet(const std::string& operation, const std::string& field) {
    Log::Warning("[KovaSDK] " + operation + ": TesseraWrapper." + field + " is not set");
}

void Call(const SdkManager::TextCallback& callback, const std::string& text) {
    if (callback) callback(text);
}

// " TRUE " -> true; none for a text that is not true or false.
std::optional<bool> ParseBool(const std::string& text) {
    // For " TRUE " begin is 1 and end is 4, so substr(1, 4) gives "TRUE", which is then lowered
    // and compared.
    auto begin = text.find_first_not_of(" \t\r\n");
    // A text that is empty or all blanks stops here; substr would otherwise get npos as its start
    // and throw.
    if (begin == std::string::npos) return std::nullopt;
    auto end = text.find_last_not_of(" \t\r\n");
    std::string word = text.substr(begin, end - begin + 1);
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative for non-ASCII bytes, hence the unsigned cast.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

// Debug mode is the fallback: a missing, empty or unreadable resource gives true, and only an
// explicit "false" turns it off.
bool ReadDebugMode() {
    auto text = engine::PackagedResources::LoadText(KovaSdkManager::kDebugModeResource);
    if (!text || text->empty()) return true;
    auto flag = ParseBool(*text);
    if (!flag) {
        Log::Warning("Error parsing KovaDebugMode: '" + *text + "' is not true or false");
        return true;
    }
    Log::Info(fmt::format("KovaDebugMode: {0}", TrueFalse(*flag)));
    return *flag;
}

// The profile answer: cache, FbInfo, FbBindCallback.
void OnProfile(const std::shared_ptr<Shared>& shared, const std::string& key, const GetUserInfoResult& r) {
    // API answers and cached profiles both come through here. A failed answer leaves the cache and
    // FbInfo as they were and does not call the game.
    if (!shared->Alive() || !r.IsSucceeded()) return;
    Log::Info("userInfo: save userInfo");
    // Saves the whole result as JSON, the form that FetchProfile parses back. A profile that was
    // read from the cache is saved again on its way through.
    engine::Preferences::SetString(key, r.ToJson().dump());
    engine::Preferences::Save();
    std::string name, picture;
    // A result may succeed without a user record. Name and picture are then empty, but FbInfo is
    // still replaced and the callback still runs.
    if (r.UserInfo()) {
        name = r.UserInfo()->Name().value_or("");
        picture = r.UserInfo()->Picture().value_or("");
    }
    Log::Info(fmt::format("----KovaLogin----GetUserInfo facebook:{0}  result.UserInfo.Name:{1}   result.UserInfo.Picture:{2}",
                          TrueFalse(r.IsSucceeded()), name, picture));
    FacebookInfo info;
    info.SetNickname(name);
    info.SetProfilePicture(picture);
    SdkManager::Action callback;
    {
        // The callback is only copied under the lock and runs after it is released: game code in
        // it is likely to call FbInfo(), which takes the same mutex. The profile is stored first,
        // so that call sees the new one.
        std::lock_guard lock(shared->mutex);
        shared->fbInfo = std::move(info);
        callback = shared->fbBindCallback;
    }
    Log::Info("----KovaLogin----FbBindCallback?.Invoke()");
    if (callback) callback();
}

// Brings the account's profile into FbInfo, from the preferences if a readable copy is there, else
// from the account agent. The bind-list answers and a successful bind both end here. An empty
// account is ignored.
void FetchProfile(const std::shared_ptr<Shared>& shared, const std::string& account) {
    if (account.empty() || !shared->Alive()) return;
    {
        std::lock_guard lock(shared->mutex);
        // Set before the profile is known, so IsFacebookBinded() can be true while FbInfo is still
        // empty. The lock ends before OnProfile can be reached, which locks again.
        shared->isFacebookBinded = true;
    }
    const std::string key = kFbCachePrefix + account;
    std::string cached = engine::Preferences::GetString(key, "");
    if (!cached.empty()) {
        Log::Info("userInfo: get from local data");
        // Declared outside the try so that only the parsing is guarded. An exception from
        // OnProfile or from the game's callback is then not mistaken for unreadable data and does
        // not delete the entry.
        std::optional<GetUserInfoResult> result;
        try {
            result = GetUserInfoResult::FromJson(common::ParseJson<nlohmann::ordered_json>(cached));
        } catch (const std::exception& e) {
            Log::Warning(std::string("userInfo: local data unreadable: ") + e.what());
            // Dropping the entry keeps the next call from failing on the same text; control then
            // goes on to the API request.
            engine::Preferences::DeleteKey(key);
        }
        if (result) {
            OnProfile(shared, key, *result);
            return;
        }
    }
    Log::Info("userInfo: get from api");
    Log::Info("----KovaLogin----result.BindList.Contains(Constants.LoginThirdTypeFacebook)");
    auto accounts = tessera::AccountManager();
    if (!accounts) {
        NotSet("GetFacebookUserInfo", "AccountManager");
        return;
    }
    // The key is captured by value because the answer may come after this function has returned.
    // The profile is thus saved under the account that was asked for, even if another one has
    // logged in since.
    accounts->GetUserInfo(AuthAgents::Facebook,
                          [shared, key](const GetUserInfoResult& r) { OnProfile(shared, key, r); });
}

// The bind-list answer of the login and the user centre: a list holding Facebook fetches its profile.
void OnBindList(const std::shared_ptr<Shared>& shared, const char* header, const GetConnectionResult& g) {
    // The account for the profile comes from the Shared state, so a login must have stored its
    // open id before it asks for the bindings. An absent list, or one without Facebook, changes
    // nothing.
    if (!shared->Alive()) return;
    Log::Info(std::string(header) + TrueFalse(g.IsSucceeded()));
    if (!g.BindList) return;
    for (std::int32_t agent : *g.BindList) {
        if (agent == static_cast<std::int32_t>(AuthAgents::Facebook)) {
            FetchProfile(shared, shared->OpenId());
            // Leaving at the first match keeps a repeated entry from fetching the profile twice.
            return;
        }
    }
}

void AnswerAd(const ShowAdResult& r, const SdkManager::AdCallback& callback) {
    if (!callback) return;
    if (r.Status()) callback(r.Status()->Code(), r.Status()->Message());
    else callback(-1, "SdkError");
}

// Status is optional: a result without one counts as failed, with an empty message. Only code 1 is
// success, so 0 and -1 both lead to onFailed.
bool Succeeded(const BasicResult& r) { return r.Status() && r.Status()->Code() == 1; }
std::string MessageOf(const BasicResult& r) { return r.Status() ? r.Status()->Message() : std::string(); }

}  // namespace

// Makes the shared state together with the component, so the methods can use m_Shared without a
// null check.
KovaSdkManager::KovaSdkManager() : m_Shared(std::make_shared<Shared>()) {}

// Works on this class's own static slots, apart from those of FakeSdkManager. It creates the
// component but does not publish it; CreateInstance() does that.
KovaSdkManager& KovaSdkManager::Instance() {
    if (m_Instance) return *m_Instance;
    if (!s_SingletonGO) {
        engine::SceneObject& carrier = engine::Scenes::CreateObject("_SDKManager");
        carrier.KeepAcrossSceneLoads();
        s_SingletonGO = carrier;
    }
    m_Instance = s_SingletonGO->Add<KovaSdkManager>();
    return *m_Instance;
}

KovaSdkManager& KovaSdkManager::CreateInstance() {
    KovaSdkManager& instance = Instance();
    SetInstance(&instance);
    return instance;
}

// Marks the state as gone first, so that agent answers arriving from now on are dropped before
// they reach the game. A callback that passed its Alive() check just before may still finish; the
// state it uses lives on through its own shared_ptr.
void KovaSdkManager::OnDestroy() {
    {
        std::lock_guard lock(m_Shared->mutex);
        m_Shared->gone = true;
    }
    UninstallIfInstalled();
    if (m_Instance.GetUnchecked() == this) m_Instance = nullptr;
}

bool KovaSdkManager::IsFacebookBinded() const {
    std::lock_guard lock(m_Shared->mutex);
    return m_Shared->isFacebookBinded;
}
void KovaSdkManager::SetIsFacebookBinded(bool value) {
    std::lock_guard lock(m_Shared->mutex);
    m_Shared->isFacebookBinded = value;
}
// Takes no lock, because the store locks each access itself. The reference does not keep the
// Shared state alive, so do not hold it beyond the component's life.
SdkDataAdapter& KovaSdkManager::SdkData() { return m_Shared->data; }
// Returns a copy: a reference would be read after the lock has ended, while a profile answer on
// another thread may be replacing the value.
FacebookInfo KovaSdkManager::FbInfo() const {
    std::lock_guard lock(m_Shared->mutex);
    return m_Shared->fbInfo;
}
void KovaSdkManager::SetFbInfo(FacebookInfo value) {
    std::lock_guard lock(m_Shared->mutex);
    m_Shared->fbInfo = std::move(value);
}
SdkManager::Action KovaSdkManager::FbBindCallback() const {
    std::lock_guard lock(m_Shared->mutex);
    return m_Shared->fbBindCallback;
}
void KovaSdkManager::SetFbBindCallback(Action value) {
    std::lock_guard lock(m_Shared->mutex);
    m_Shared->fbBindCallback = std::move(value);
}
std::string KovaSdkManager::SdkOpenId() const { return m_Shared->OpenId(); }

// ---- set-up

void KovaSdkManager::InitSDK(TextCallback onSuccess, TextCallback onFailed) {
    Log::Info("----KovaSDK InitSDK----");
    bool debugMode = ReadDebugMode();
    KovaSDK::KovaSdkSettings settings;
    // Settings are loaded before the native call. If that fails, onFailed gets the error text and
    // tessera::Init is never reached.
    try {
        settings = KovaSDK::KovaSdkSettings::Load();
    } catch (const KovaSDK::KovaSdkSettingsError& e) {
        Log::Error(std::string("[KovaSDK] InitSDK: ") + e.what());
        Call(onFailed, e.what());
        return;
    }
    tessera::AppModel model;
    model.SetAppId(settings.KOVA_APP_ID);
    model.SetAppKey(settings.KOVA_APP_KEY);
    model.SetAppRequestURL(settings.KOVA_API_URL);
    model.SetDebugMode(debugMode);
    model.SetUserProtocolURL(settings.KOVA_USER_PROTOCOL_URL);
    model.SetPrivacyProtocolURL(settings.KOVA_PRIVACY_PROTOCOL_URL);
    auto shared = m_Shared;
    // An error of the native call itself ends Init without its callback: it becomes the failure answer.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    try {
        // exchange returns the old flag: the first answer gets false and goes on, a repeated one
        // gets true and stops. The caller's callbacks are copied, not moved, because the catch
        // block below still needs onFailed.
        tessera::Init(model, [shared, answered, onSuccess, onFailed](const InitResult& r) {
            if (answered->exchange(true) || !shared->Alive()) return;
            if (Succeeded(r)) Call(onSuccess, MessageOf(r));
            else Call(onFailed, MessageOf(r));
        });
    } catch (const std::exception& e) {
        Log::Error(std::string("[KovaSDK] InitSDK: ") + e.what());
        // If the callback above has already answered, the flag is true and the error is only
        // logged, so the caller does not get a second answer.
        if (!answered->exchange(true)) Call(onFailed, e.what());
    }
}

// ---- account

void KovaSdkManager::Login(LoginCallback onSuccess, TextCallback onFailed) {
    auto accounts = tessera::AccountManager();
    if (!accounts) return NotSet("Login", "AccountManager");
    auto shared = m_Shared;
    accounts->Login(
        [shared, onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const LoginResult& r) {
            // The answer may come when the component is already destroyed; it is then dropped and
            // neither callback runs.
            if (!shared->Alive()) return;
            if (!Succeeded(r)) return Call(onFailed, MessageOf(r));
            Log::Info("Login Success, account:" + r.Account().value_or(""));
            // Stays absent when there is no analytics service. The login still succeeds, with a
            // record that has no distinct id.
            std::optional<std::string> distinctId;
            if (auto analytics = tessera::Analytics()) distinctId = analytics->GetDistinctID();
            else NotSet("Login", "Analytics");
            UserInfo user(r.ID(), r.Account(), r.Token(), distinctId);
            {
                // Must happen before GetConnections: OnBindList reads this id, and with an empty
                // one FetchProfile would return at once.
                std::lock_guard lock(shared->mutex);
                shared->sdkOpenId = r.Account().value_or("");
            }
            // The lookup starts before onSuccess runs, but its answer may come before or after it.
            // The game therefore learns of the profile through FbBindCallback, not from the login
            // answer.
            if (auto manager = tessera::AccountManager()) {
                manager->GetConnections([shared](const GetConnectionResult& g) {
                    OnBindList(shared, "----KovaLogin----GetConnections----result.IsSucceeded:", g);
                });
            }
            Log::Info("Login Success, userInfo:" + user.ToString());
            if (onSuccess) onSuccess(user);
        },
        true);
}

void KovaSdkManager::UserCenter(TextCallback onSuccess, TextCallback onFailed) {
    auto accounts = tessera::AccountManager();
    if (!accounts) return NotSet("UserCenter", "AccountManager");
    auto shared = m_Shared;
    accounts->UserCenter(
        [shared, onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const UserCenterResult& u) {
            if (!shared->Alive()) return;
            const std::string message = MessageOf(u);
            Log::Info("----KovaUserCenter----UserCenter result:" + message);
            if (!Succeeded(u)) return Call(onFailed, message);
            // Asks for the bindings again, so a Facebook binding made since the login is picked
            // up. The open id stays as the login stored it.
            if (auto manager = tessera::AccountManager()) {
                manager->GetConnections([shared](const GetConnectionResult& g) {
                    OnBindList(shared, "----KovaUserCenter----GetConnections----result.IsSucceeded:", g);
                });
            }
            Log::Info("----KovaUserCenter----onSuccess?.Invoke()");
            Call(onSuccess, message);
        });
}

void KovaSdkManager::BindFacebookAccount(TextCallback onSuccess, TextCallback onFailed) {
    auto accounts = tessera::AccountManager();
    if (!accounts) return NotSet("BindFacebookAccount", "AccountManager");
    auto shared = m_Shared;
    accounts->Connect(AuthAgents::Facebook,
                      [shared, onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const BasicResult& b) {
                          if (!shared->Alive()) return;
                          if (Succeeded(b)) {
                              // Starts the fetch before reporting success. With a cached profile
                              // FbBindCallback runs before onSuccess; otherwise it waits for the
                              // agent's answer. The messages below are fixed texts, not the
                              // agent's own.
                              FetchProfile(shared, shared->OpenId());
                              Call(onSuccess, "Facebook Bind Success");
                          } else {
                              Call(onFailed, "Facebook Bind Failed");
                          }
                      });
}

// With a readable cached profile the whole delivery, FbBindCallback included, happens inside this
// call on the caller's thread.
void KovaSdkManager::GetFacebookUserInfo(const std::string& account) { FetchProfile(m_Shared, account); }

void KovaSdkManager::UploadRoleInfo() {
    auto accounts = tessera::AccountManager();
    if (!accounts) return NotSet("UploadRoleInfo", "AccountManager");
    KovaSDK::Bean::Role role;
    role.SetServerID(_serverId);
    role.SetServerName(_serverId);
    role.SetRoleID(_roleId);
    role.SetRoleName(_roleName);
    // Vip and level are constants, since no setter of the facade supplies them.
    role.SetVip("1");
    role.SetLevel("1");
    // Captures nothing and only logs, so one static lambda serves each upload and needs no Alive()
    // check.
    static const auto upload = [](const BasicResult& b) {
        Log::Info(Succeeded(b) ? "Upload RoleInfo Success" : "Upload RoleInfo Failed");
    };
    accounts->UploadRole(role, upload);
}

// ---- game facts

void KovaSdkManager::SetRoleName(const std::string& roleName) {
    // This setter and those for role id, server id, user id, create time and platform id write
    // twice: the field is for this class's own operations, the store entry for code that reads
    // SdkData(). Keep both in step.
    _roleName = roleName;
    SdkData().Set("RoleName", roleName);
    Log::Info("-------------SDKManager SetRoleName-----------------\nroleName:" + roleName);
}

void KovaSdkManager::SetRoleId(const std::string& roleId) {
    _roleId = roleId;
    SdkData().Set("RoleId", roleId);
    Log::Info("-------------SDKManager SetRoleId-----------------\nroleId:" + roleId);
}

void KovaSdkManager::SetServerId(const std::string& serverId) {
    _serverId = serverId;
    SdkData().Set("ServerId", serverId);
    Log::Info("-------------SDKManager SetServerId-----------------\nserverId:" + serverId);
}

void KovaSdkManager::SetUserId(const std::string& userId) {
    _userId = userId;
    SdkData().Set("UserId", userId);
    Log::Info("-------------SDKManager SetUserId-----------------\nuserId:" + userId);
}

void KovaSdkManager::SetGlobalUrl(const std::string& globalUrl) {
    // Keeps no field, unlike its neighbours; within this class the store holds the only copy.
    SdkData().Set("GlobalUrl", globalUrl);
    Log::Info("-------------SDKManager SetGlobalUrl-----------------\nglobalUrl:" + globalUrl);
}

void KovaSdkManager::SetRoleCreateTime(std::int64_t roleCreateTime) {
    _roleCreateTime = roleCreateTime;
    SdkData().Set("RoleCreateTime", roleCreateTime);
    Log::Info(fmt::format("-------------SDKManager SetRoleCreateTime-----------------\nroleCreateTime:{0}",
                          roleCreateTime));
}

void KovaSdkManager::SetPlatformId(const std::string& platformId) {
    _platformId = platformId;
    // The saved copy lets GetPlatformId() answer in a later run before the game has set the id.
    engine::Preferences::SetString(kPlatformIdKey, _platformId);
    SdkData().Set("PlatformId", _platformId);
    Log::Info("-------------SDKManager SetPlatformId-----------------\nplatformId:" + _platformId);
}

void KovaSdkManager::SetGameLogicInfo(const std::string& roleName, const std::string& roleId,
                                      const std::string& serverId, const std::string& userId,
                                      std::int64_t registerTime, const std::string& platformId) {
    // Fills the fields only. SdkData() and the saved platform id keep what the single setters
    // wrote, so readers of those do not see these values.
    _roleName = roleName;
    _roleId = roleId;
    _serverId = serverId;
    _userId = userId;
    _platformId = platformId;
    // The same field that SetRoleCreateTime fills, in milliseconds, so the later of the two calls
    // wins.
    _roleCreateTime = registerTime;
    Log::Info(fmt::format("-------------SDKManager SetGameLogicInfo-----------------\nroleName:{0}\nroleId:{1}\n"
                          "serverId:{2}\nuserId:{3}\nregisterTime:{4}\nplatformId:{5}",
                          roleName, roleId, serverId, userId, registerTime, platformId));
}

std::string KovaSdkManager::GetPlatformId() {
    // An id of two or more UTF-16 units in memory wins. A shorter one, such as the empty text,
    // falls back to the saved id, or to an empty text if none was saved.
    if (common::text::Utf16Length(_platformId) > 1) return _platformId;
    return engine::Preferences::GetString(kPlatformIdKey, "");
}

// Returns all 15 keys with or without analytics; the values that analytics would supply are then
// empty texts. The exception is the device model, which falls back to the engine's.
foundation::Dictionary KovaSdkManager::GetDeviceInfo() {
    auto analytics = tessera::Analytics();
    if (!analytics) NotSet("GetDeviceInfo", "Analytics");
    foundation::Dictionary info(15);
    info.Set("#distinct_id", analytics ? analytics->GetDistinctID() : std::string());
    std::optional<foundation::Dictionary> preset;
    if (analytics) preset = analytics->GetPresetProperties();
    // Gives a copy of the preset value, or an empty text when the map or the key is missing, so
    // the entry exists in either case.
    auto fromPreset = [&](const char* key) {
        const foundation::Value* value = preset ? preset->Find(key) : nullptr;
        return value ? *value : foundation::Value(std::string());
    };
    info.Set("#device_id", fromPreset("#device_id"));
    info.Set("#os", fromPreset("#os"));
    info.Set("#os_version", fromPreset("#os_version"));
    info.Set("#device_model", fromPreset("#device_model"));
    info.Set("#system_language", fromPreset("#system_language"));
    // Find cannot return null here, because the entry was set just above, if only with an empty
    // text.
    if (info.Find("#device_model")->ToString().empty()) {
        std::string model = engine::Device::Model();
        Log::Info("No #device_model In Kova PresetProperties! Using the engine's device model: " + model);
        info.Set("#device_model", model);
    }
    std::optional<foundation::Dictionary> super;
    if (analytics) super = analytics->GetSuperProperties();
    auto fromSuper = [&](const char* key) {
        const foundation::Value* value = super ? super->Find(key) : nullptr;
        return value ? *value : foundation::Value(std::string());
    };
    info.Set("kova_login_way", fromSuper("kova_login_way"));
    info.Set("kova_open_id", fromSuper("kova_open_id"));
    info.Set("kova_version", fromSuper("kova_version"));
    info.Set("open_id", fromSuper("open_id"));
    info.Set("ClientLanguage", "en_US");
    info.Set("GameID", _gameId);
    info.Set("ChannelID", "GooglePlay");
    info.Set("SubChannelID", "");
    // The store has no such key until GetPushToken has succeeded, so the entry is empty before
    // that. Ask for the token first if the table has to carry it.
    info.Set("PushToken", SdkData().Get<std::string>("PushToken").value_or(""));
    for (const auto& [key, value] : info) {
        std::string text = value.ToString();
        // Masks the log text only; the returned table keeps the full token. "abcdefgh" is logged
        // as "****efgh".
        if (key == "PushToken") text = common::text::MaskAllButLast4(text);
        Log::Info("[KovaSDK] DeviceInfo: " + key + ":" + text);
    }
    return info;
}

void KovaSdkManager::GetPushToken(PushTokenCallback onSuccess) {
    auto shared = m_Shared;
    try {
        auto notification = tessera::Notification();
        // Thrown instead of returned, so that a missing service ends in the same catch as a
        // failing call and the caller still gets the empty-token answer.
        if (!notification) throw common::NullReferenceError("TesseraWrapper.Notification is not set");
        notification->GetPushToken([shared, onSuccess](const GetPushTokenResult& r) {
            if (!shared->Alive()) return;
            if (r.IsSucceeded()) {
                const std::string token = r.Token.value_or("");
                Log::Info("GetPushToken Success: " + common::text::MaskAllButLast4(token));
                // Stored before the callback, so game code that reads SdkData() or GetDeviceInfo()
                // from inside it already finds the token.
                shared->data.Set("PushToken", token);
                if (onSuccess) onSuccess(token, r.UserId.value_or(""));
            } else {
                Log::Error("GetPushToken Failed: " + MessageOf(r));
                if (onSuccess) onSuccess("", "");
            }
        });
    } catch (const std::exception& e) {
        Log::Error(std::string("GetPushToken Exception: ") + e.what());
        if (onSuccess) onSuccess("", "");
    }
}

std::string KovaSdkManager::GetSystemLanguage() {
    using platform::jni::JavaClass;
    using platform::jni::JavaObject;
    // Follows the Java objects from activity to resources, configuration and locale. Without a
    // current activity there is nothing to ask, and the result is an empty text.
    auto activity = JavaClass("engine.bridge.Player").GetStatic<JavaObject>("currentActivity");
    if (activity.IsNull()) return "";
    auto locale = activity.Call<JavaObject>("getResources").Call<JavaObject>("getConfiguration").Get<JavaObject>("locale");
    return locale.Call<std::string>("getLanguage");
}

std::string KovaSdkManager::GetOsVersion() {
    // Splits the text at white space and returns the first word that starts with "Android": "Linux
    // Android-13 x" gives "Android-13". rfind with position 0 tests only the start of a word, so
    // "MyAndroid" does not match.
    std::istringstream words(engine::Device::OperatingSystem());
    std::string word;
    while (words >> word)
        if (word.rfind("Android", 0) == 0) return word;
    return "";
}

// ---- ads, purchases, services

void KovaSdkManager::ShowRewardAd(const std::string& placement, AdCallback adCallback) {
    auto mediation = tessera::Mediation();
    if (!mediation) return NotSet("ShowRewardAd", "Mediation");
    auto shared = m_Shared;
    // The callback stays in the lambda and is not used up by a call, because one request may
    // report several ad events.
    mediation->ShowRewardedAd(placement, [shared, adCallback](const ShowAdResult& r) {
        if (!shared->Alive()) return;
        Log::Info("ShowRewardAd ShowAdResult:" + r.ToString());
        AnswerAd(r, adCallback);
    });
}

void KovaSdkManager::ShowInterstitialAd(AdCallback adCallback) {
    auto mediation = tessera::Mediation();
    if (!mediation) return NotSet("ShowInterstitialAd", "Mediation");
    auto shared = m_Shared;
    mediation->ShowInterstitialAd([shared, adCallback](const ShowAdResult& r) {
        if (!shared->Alive()) return;
        AnswerAd(r, adCallback);
    });
}

void KovaSdkManager::BuyProduct(const OrderInfo& product, TextCallback onSuccess, TextCallback onFailed) {
    KovaSDK::Models::BillingModel model;
    // Copies what billing needs out of the order, with absent texts as empty ones. The answer
    // callback therefore does not depend on product, which may be gone by then.
    model.SetProductId(product.ProductId().value_or(""));
    model.SetPrice(product.Price());
    model.SetRoleId(product.RoleId().value_or(""));
    model.SetRoleName(product.RoleName().value_or(""));
    model.SetRoleLevel(product.RoleLevel().value_or(""));
    model.SetRoleVIP(product.RoleVIP().value_or(""));
    model.SetExtendInfo(product.ExtendInfo().value_or(""));
    model.SetProductName(product.ProductName().value_or(""));
    model.SetPayNotifyUrl(product.PayNotifyUrl().value_or(""));
    model.SetServerId(product.ServerId().value_or(""));
    model.SetServerName(product.ServerName().value_or(""));
    auto billing = tessera::BaseBillingAgent();
    if (!billing) return NotSet("BuyProduct", "BaseBillingAgent");
    auto shared = m_Shared;
    billing->Billing(model, [shared, onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const BasicResult& b) {
        if (!shared->Alive()) return;
        if (Succeeded(b)) Call(onSuccess, MessageOf(b));
        else Call(onFailed, MessageOf(b));
    });
}

void KovaSdkManager::GetProductDetails(const std::vector<std::string>& productIds, ProductDetailsCallback onSuccess,
                                       TextCallback onFailed) {
    auto billing = tessera::BaseBillingAgent();
    if (!billing) return NotSet("GetProductDetails", "BaseBillingAgent");
    // Product queries are an optional interface of the billing agent. For an agent without it the
    // cast gives null and the operation ends with neither callback.
    auto* queries = dynamic_cast<KovaSDK::Interfaces::IProductDetails*>(billing.get());
    if (!queries) return;
    auto shared = m_Shared;
    // queries is a plain pointer obtained from billing and owns nothing; the callback keeps a copy
    // of the billing handle for as long as it exists itself.
    queries->GetProductDetails(
        productIds,
        [shared, billing, onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const GetProductDetailsResult& r) {
            if (!shared->Alive()) return;
            if (!Succeeded(r)) return Call(onFailed, MessageOf(r));
            // A success without a product list hands onSuccess an empty vector, so callers must
            // cope with zero entries.
            std::vector<ProductDetail> details;
            if (r.ProductDetails()) {
                for (const auto& p : *r.ProductDetails()) {
                    // The price text belongs to the one-time offer. A product without an offer
                    // stays in the list with an empty price.
                    const auto& offer = p.oneTimePurchaseOfferDetails();
                    details.emplace_back(p.productId().value_or(""), p.type().value_or(""), p.title().value_or(""),
                                         p.name().value_or(""), p.description().value_or(""),
                                         offer ? offer->formattedPrice().value_or("") : std::string());
                }
            }
            if (onSuccess) onSuccess(details);
        },
        false);
}

void KovaSdkManager::Recover() {
    auto billing = tessera::BaseBillingAgent();
    // Logged before the check, so a missing agent leaves a trace as "null".
    Log::Info("Recover BaseBillingAgent:" + (billing ? billing->ToString() : std::string("null")) +
              " exists:" + TrueFalse(billing != nullptr));
    if (billing) billing->Recover();
}

void KovaSdkManager::Complaint() {
    auto service = tessera::CustomerService();
    if (!service) return NotSet("Complaint", "CustomerService");
    KovaSDK::Modules::CustomerService::BaseCustomerServiceAgent::UserInfo info(5);
    info.Set("cf_username", _roleName);
    info.Set("cf_server_id", _serverId);
    // This is the account from the login, not the _userId that SetUserId stores.
    info.Set("cf_user_id", m_Shared->OpenId());
    info.Set("cf_role_id", _roleId);
    info.Set("cf_app", _gameId);
    // Handed over before Chat(), so the conversation opens with the current role facts.
    service->SetCustomerServiceUserInfo(info);
    service->Chat();
}

void KovaSdkManager::Questionnaire(TextCallback onSuccess, TextCallback onFailed) {
    Log::Info("----KovaQuestionnaire----");
    auto questionnaire = tessera::Questionnaire();
    if (!questionnaire) return NotSet("Questionnaire", "Questionnaire");
    auto shared = m_Shared;
    questionnaire->StartSurvey(QuestionKey, [shared, onSuccess = std::move(onSuccess),
                                             onFailed = std::move(onFailed)](const QuestionnaireResult& q) {
        if (!shared->Alive()) return;
        Log::Info(fmt::format("----KovaQuestionnaire----result.IsSucceeded:{0}", TrueFalse(q.IsSucceeded())));
        // The log line shows IsSucceeded(), but the choice of callback follows status code 1, as
        // in the other operations.
        if (Succeeded(q)) Call(onSuccess, MessageOf(q));
        else Call(onFailed, MessageOf(q));
    });
}

// ---- analytics and attribution

foundation::DateTime KovaSdkManager::ConvertUtcToDateTime(std::int64_t millis) {
    // Reads the local zone's offset at time 0, so the offset does not vary with millis. With an
    // offset of 3600 seconds, 7200000 becomes 3600000, which is 01:00:00 on 1970-01-01.
    std::time_t epoch = 0;
    std::tm local{};
    localtime_r(&epoch, &local);
    const std::int64_t offsetMillis = static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
    return foundation::DateTime::FromUnixMillis(millis - offsetMillis, foundation::DateTimeKind::Utc);
}

void KovaSdkManager::TDAnalyticsInitProperties(foundation::Dictionary& baseProperties) {
    auto analytics = tessera::Analytics();
    // Reads _roleId here and further fields below, so the game has to set the role facts before
    // this call.
    if (analytics) analytics->Login(_roleId);
    // The map is filled even when analytics is missing, so the caller finds the same added entries
    // either way. Entries already there under these keys are replaced.
    baseProperties.Set("GameID", _gameId);
    baseProperties.Set("RoleID", _roleId);
    baseProperties.Set("UserId", _userId);
    baseProperties.Set("RegisterTime", ConvertUtcToDateTime(_roleCreateTime).Format("yyyy-MM-dd HH:mm:ss"));
    baseProperties.Set("#os", "Android");
    baseProperties.Set("ChannelID", "GooglePlay");
    Log::Info(fmt::format("[Kova][TDAnalyticsInitProperties] baseProperties = {0}", baseProperties.ToString()));
    if (!analytics) return NotSet("TDAnalyticsInitProperties", "Analytics");
    analytics->SetSuperProperties(&baseProperties);
}

void KovaSdkManager::TDAnalyticsTrack(const std::string& eventName, foundation::Dictionary* properties) {
    foundation::Dictionary own;
    // Without a caller's map the reference binds to own, which lives until this function returns.
    // Otherwise the writes below go straight into the caller's map.
    foundation::Dictionary& dict = properties ? *properties : own;
    // These entries replace what the caller set under the same keys. A map that is reused gets a
    // new event time with each call.
    dict.Set("#event_time", foundation::DateTime::Now());
    dict.Set("UserName", _roleName);
    dict.Set("PlatformID", _platformId);
    dict.Set("RoleLevel", "1");
    dict.Set("CampaignPoint", "1");
    dict.Set("bindsdk", "0");
    dict.Set("#zone_offset", std::int32_t{0});
    Log::Info(fmt::format("[Kova][TDAnalyticsTrack] eventName = {0}, PlatformID = {1}, properties = {2}", eventName,
                          _platformId, dict.ToString()));
    auto analytics = tessera::Analytics();
    if (!analytics) return NotSet("TDAnalyticsTrack", "Analytics");
    analytics->Track(eventName, std::optional<std::string>(""), &dict);
}

void KovaSdkManager::TDTrack_ClientGuildStep(std::int32_t stepId, const std::string& roleId, std::int64_t) {
    foundation::Dictionary dict(2);
    dict.Set("StepID", stepId);
    // TDAnalyticsTrack sets this key again from the same field, so the value stays the same. The
    // event carries StepID plus the common entries added there; roleId reaches only the log.
    dict.Set("PlatformID", _platformId);
    Log::Info(fmt::format("[Kova][TDTrack_ClientGuildStep] roleId = {0}, stepId = {1}, _platformId = {2}", roleId,
                          stepId, _platformId));
    TDAnalyticsTrack("ClientGuildStep", &dict);
}

void KovaSdkManager::AdjustTrack(const std::string& eventName, const std::string& eventToken,
                                 foundation::Dictionary* properties) {
    Log::Info("AdjustTrack: evenName:" + eventName + "  eventToken:" + eventToken);
    // Null properties are replaced by the member map, so the agent always gets a map here. Unlike
    // TDAnalyticsTrack, this adds no entries to the caller's map.
    const foundation::Dictionary* dict = properties ? properties : &m_DefaultAdjustDict;
    try {
        auto attribution = tessera::Attribution();
        if (!attribution) throw common::NullReferenceError("TesseraWrapper.Attribution is not set");
        attribution->Track(eventName, eventToken, dict);
    } catch (const std::exception& e) {
        Log::Info("AdjustTrack " + eventName + " failed: " + e.what());
    }
}

void KovaSdkManager::TrackRevenue(const std::string& eventName, const std::string& eventToken, double price,
                                  const std::string& currency, foundation::Dictionary* properties) {
    Log::Info(fmt::format("TrackRevenue eventName:{0}  eventToken:{1}  price:{2}  currency:{3}\nproperties:{4}",
                          eventName, eventToken, foundation::Value::ToString(price), currency,
                          properties ? properties->ToString() : std::string()));
    try {
        auto attribution = tessera::Attribution();
        if (!attribution) throw common::NullReferenceError("TesseraWrapper.Attribution is not set");
        // properties is passed on as given, null included; no default map takes its place as in
        // AdjustTrack.
        attribution->TrackRevenue(eventName, eventToken, price, currency, properties);
    } catch (const std::exception& e) {
        Log::Error("TrackRevenue " + eventName + " failed: " + e.what());
    }
}
