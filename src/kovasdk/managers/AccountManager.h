#pragma once
// The publisher account operations: each is one call of the native SDK singleton with a callback proxy;
// the answer is parsed into its result and runs the caller's callback once, on the native SDK's thread.
//
//   manager.Login([](const LoginResult& r) { ... }, true);   // login(proxy)
//
// Logins answer through a wrapper that runs the callback, then sets four super properties on the
// analytics agent ("kova_login_way", "kova_open_id", "kova_version", "open_id"), from a failed answer too;
// without an analytics agent it logs one warning instead. Switch and re-login set none.
// GetUserInfo calls the native SDK only for Facebook; for any other provider nothing is called, no answer
// comes, and one warning says so.
// Failure: an empty callback throws foundation::ArgumentMissingError; errors of the bridge pass to the caller.
// Threads: called on the main thread; holds no login state.
#include <memory>
#include <string>

#include "kovasdk/managers/BaseAccountManager.h"
#include "kovasdk/modules/analytics/BaseAnalyticsAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Managers {

class AccountManager : public BaseAccountManager {
public:
    // Takes the analytics agent from its factory (none when none is listed) and the native SDK singleton.
    AccountManager();

    void Login(LoginCallback callback, bool isSilent) override;
    void Logout(BasicCallback callback) override;
    void DeleteAccount(BasicCallback callback) override;
    void SwitchAccount(LoginCallback callback) override;
    void GetConnections(ConnectionCallback callback) override;
    void Connect(KovaSDK::Enums::AuthAgents agent, BasicCallback callback) override;
    void Reset(LoginCallback callback) override;
    void UserCenter(UserCenterCallback callback) override;
    void GetUserInfo(KovaSDK::Enums::AuthAgents agent, UserInfoCallback callback) override;
    // Returns what the native method returns, at once; the callback runs later with the answer.
    std::string GetAvatar(KovaSDK::Enums::AuthAgents agent, BasicCallback callback) override;
    void UploadRole(const KovaSDK::Bean::Role& role, BasicCallback callback) override;

private:
    LoginCallback SetupAnalyticsWrapper(LoginCallback callback, bool isSetOpenId) const;

    std::shared_ptr<KovaSDK::Modules::Analytics::BaseAnalyticsAgent> _analytics;
    platform::jni::JavaObject _kovaSDK;
};

}  // namespace KovaSDK::Managers
