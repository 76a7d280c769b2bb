/*
 * Turns each account operation into a call on the native SDK object. An operation registers the
 * caller's function with CallbackConverter under the result type it expects, then passes the
 * resulting proxy as the last argument, after any page addresses, provider number or role fields.
 * Only Login wraps its callback first, so that its answer also reaches the analytics agent. The
 * agent and the native object are taken once, in the constructor, and serve the later calls.
 */
#include "kovasdk/managers/AccountManager.h"

#include <fmt/format.h>

#include "common/Error.h"
#include "common/Value.h"
#include "engine/Log.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"

namespace KovaSDK::Managers {

using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::CallbackConverter;
using KovaSDK::Bean::Result::LoginResult;
using KovaSDK::Enums::AuthAgents;
namespace RuntimeResult = KovaSDK::Core::Runtime::Bean::Result;

// The agent is resolved before the native object, so an error from the factory ends construction
// before NativeSdk::Instance() runs. A null agent is accepted here and dealt with when a login
// answers.
AccountManager::AccountManager()
    : _analytics(KovaSDK::Modules::Analytics::AnalyticsAgentFactory::GetInstance()),
      _kovaSDK(NativeSdk::Instance()) {}

BaseAccountManager::LoginCallback AccountManager::SetupAnalyticsWrapper(LoginCallback callback,
                                                                 bool isSetOpenId) const {
    // Tested before wrapping because the lambda returned below is never empty: a later test of the
    // wrapper would pass, and the missing callback would fail only when the answer arrives.
    if (!callback) throw foundation::ArgumentMissingError("AccountManager: a login callback is required");
    // The lambda owns the callback and shares ownership of the agent without capturing this, so it
    // stays usable if the manager is destroyed before the answer comes.
    return [callback = std::move(callback), isSetOpenId, analytics = _analytics](const LoginResult& r) {
        // Runs ahead of the analytics work: if the callback throws, no property is set, and events
        // it tracks go out before the new super properties are in place.
        callback(r);
        if (!analytics) {
            engine::Log::Warning("AccountManager: no analytics agent, login super properties not set");
            return;
        }
        common::Dictionary properties;
        properties.Set("kova_login_way", r.LoginType());
        properties.Set("kova_open_id", r.Account());
        properties.Set("kova_version", KovaSDK::Core::Runtime::Utils::KovaSDKVersion::SDKVersion);
        // Two kinds of blank are possible: without isSetOpenId the value is an empty string, while
        // with it a result that has no detail gives no value at all. Login passes false.
        std::optional<std::string> openId = std::string();
        if (isSetOpenId) openId = r.Detail() ? r.Detail()->openid() : std::nullopt;
        properties.Set("open_id", openId);
        // The dictionary is a local, so the pointer is valid only during this call; an agent must
        // copy whatever it keeps.
        analytics->SetSuperProperties(&properties);
    };
}

void AccountManager::Login(LoginCallback callback, bool isSilent) {
    auto proxy = CallbackConverter::Register<LoginResult>(SetupAnalyticsWrapper(std::move(callback), false));
    // The silent call takes the proxy alone. The explicit one also sends both page addresses, read
    // at this moment, so they must be set beforehand.
    if (isSilent) _kovaSDK.Call(NativeSdk::kLogin, proxy);
    else _kovaSDK.Call(NativeSdk::kExplicitLogin, TermsOfUse(), PrivacyPolicy(), proxy);
}

void AccountManager::Logout(BasicCallback callback) {
    _kovaSDK.Call(NativeSdk::kLogout, CallbackConverter::Register<BasicResult>(std::move(callback)));
}

void AccountManager::DeleteAccount(BasicCallback callback) {
    _kovaSDK.Call(NativeSdk::kDeleteAccount, CallbackConverter::Register<BasicResult>(std::move(callback)));
}

void AccountManager::SwitchAccount(LoginCallback callback) {
    auto proxy = CallbackConverter::Register<LoginResult>(std::move(callback));
    _kovaSDK.Call(NativeSdk::kSwitchAccount, TermsOfUse(), PrivacyPolicy(), proxy);
}

void AccountManager::GetConnections(ConnectionCallback callback) {
    _kovaSDK.Call(NativeSdk::kGetBindList,
                  CallbackConverter::Register<RuntimeResult::GetConnectionResult>(std::move(callback)));
}

void AccountManager::Connect(AuthAgents agent, BasicCallback callback) {
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    // The provider crosses the bridge as its 32-bit number, so renumbering AuthAgents changes
    // which provider the native side receives.
    _kovaSDK.Call(NativeSdk::kBindThird, static_cast<std::int32_t>(agent), proxy);
}

void AccountManager::Reset(LoginCallback callback) {
    _kovaSDK.Call(NativeSdk::kReLogin, CallbackConverter::Register<LoginResult>(std::move(callback)));
}

void AccountManager::UserCenter(UserCenterCallback callback) {
    _kovaSDK.Call(NativeSdk::kShowUserInfo,
                  CallbackConverter::Register<RuntimeResult::UserCenterResult>(std::move(callback)));
}

void AccountManager::GetUserInfo(AuthAgents agent, UserInfoCallback callback) {
    auto proxy = CallbackConverter::Register<RuntimeResult::GetUserInfoResult>(std::move(callback));
    if (agent == AuthAgents::Facebook) {
        _kovaSDK.Call(NativeSdk::kFacebookGetUserInfo, proxy);
        return;
    }
    auto value = static_cast<std::int32_t>(agent);
    auto name = KovaSDK::Enums::NameOf(value);
    // A provider without a name is logged by its number: if 99 had no name, the text would end in
    // "provider 99".
    engine::Log::Warning(fmt::format("AccountManager.GetUserInfo: no profile call for provider {}",
                                     name ? std::string(*name) : std::to_string(value)));
}

std::string AccountManager::GetAvatar(AuthAgents agent, BasicCallback callback) {
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    return _kovaSDK.Call<std::string>(NativeSdk::kGetAvatar, static_cast<std::int32_t>(agent), proxy);
}

void AccountManager::UploadRole(const KovaSDK::Bean::Role& role, BasicCallback callback) {
    auto proxy = CallbackConverter::Register<BasicResult>(std::move(callback));
    // The native method receives these by position: server id and name, role id and name, VIP,
    // level, then the proxy. Swapping two of the same type would still compile.
    _kovaSDK.Call(NativeSdk::kUploadRole, role.ServerID(), role.ServerName(), role.RoleID(), role.RoleName(),
                  role.Vip(), role.Level(), proxy);
}

}  // namespace KovaSDK::Managers
