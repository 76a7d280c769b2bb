#pragma once
// The account operations of the SDK; the base's operations do nothing (GetAvatar answers "").
// The two page addresses live here, once, for every account manager.
#include <functional>
#include <string>

#include "kovasdk/core/AuthAgents.h"
#include "kovasdk/core/Property.h"
#include "kovasdk/core/Records.h"
#include "kovasdk/core/Results.h"

namespace KovaSDK::Managers {

class BaseAccountManager {
public:
    using LoginCallback = std::function<void(const KovaSDK::Bean::Result::LoginResult&)>;
    using BasicCallback = std::function<void(const KovaSDK::Bean::Result::BasicResult&)>;
    using ConnectionCallback =
        std::function<void(const KovaSDK::Core::Runtime::Bean::Result::GetConnectionResult&)>;
    using UserCenterCallback = std::function<void(const KovaSDK::Core::Runtime::Bean::Result::UserCenterResult&)>;
    using UserInfoCallback = std::function<void(const KovaSDK::Core::Runtime::Bean::Result::GetUserInfoResult&)>;

    virtual ~BaseAccountManager() = default;

    virtual void AllowToTrack() {}
    virtual void PostNotification() {}
    virtual void Login(LoginCallback /*callback*/, bool /*isSilent*/) {}
    virtual void Logout(BasicCallback /*callback*/) {}
    virtual void DeleteAccount(BasicCallback /*callback*/) {}
    virtual void SwitchAccount(LoginCallback /*callback*/) {}
    virtual void GetConnections(ConnectionCallback /*callback*/) {}
    virtual void Connect(KovaSDK::Enums::AuthAgents /*agent*/, BasicCallback /*callback*/) {}
    virtual void Reset(LoginCallback /*callback*/) {}
    virtual void UserCenter(UserCenterCallback /*callback*/) {}
    virtual void GetUserInfo(KovaSDK::Enums::AuthAgents /*agent*/, UserInfoCallback /*callback*/) {}
    virtual std::string GetAvatar(KovaSDK::Enums::AuthAgents /*agent*/, BasicCallback /*callback*/) { return ""; }
    virtual void UploadRole(const KovaSDK::Bean::Role& /*role*/, BasicCallback /*callback*/) {}

    // Terms-of-use and privacy-policy page addresses, set once before the native init.
    KOVA_PROPERTY(std::string, TermsOfUse);
    KOVA_PROPERTY(std::string, PrivacyPolicy);
};

}  // namespace KovaSDK::Managers
