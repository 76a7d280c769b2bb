#pragma once
// The account server's base flow: Init fetches the game information, Login registers the device account on first
// use and logs it in, Logout clears it. The account ("account") and user id ("id") live in the preference store,
// each saved when written.
//
// Threads: main thread; the answers arrive there through the frame loop.
// Reports: each entry point answers its callback once (an empty callback is never called):
//   Init: the game information's "result" with "code" 1, or the failure object;
//   Login: the login answer with "code" 1, or the failure object ({"code": 9, "msg": "SDK not init"} before Init,
//     {"code": 2002, "msg": "Register fail"} after three empty registrations in a row or one without an id,
//     {"code": 6, "msg": "Data parse error"} for a login answer without "result", "account" or "id");
//   Logout: {"code": 1, "msg": "success"}, or {"code": 9, "msg": "SDK not init."} before Init.
// Secrets: the key and tokens are never logged.
#include <optional>
#include <string>

#include "kovasdk/core/base/Listener.h"

namespace KovaSDK::Core::Runtime::Base {

class KovaBaseSDK {
public:
    static KovaBaseSDK& GetInstance();

    void Init(const std::optional<std::string>& appId, const std::optional<std::string>& secretKey,
              const std::optional<std::string>& baseUrl, Callback callback);
    void Login(Callback callback);
    void Logout(Callback callback);

    static bool isInit() { return s_isInit; }
    static bool isLogin() { return s_isLogin; }

private:
    friend class LoginModule;
    static inline bool s_isInit = false;
    static inline bool s_isLogin = false;
};

class LoginModule {
public:
    static void login();
    static void logout();
    static void loginSuccess(const Json& answer);

    static constexpr int kMaxEmptyRegistrations = 3;
};

class InitModule {
public:
    // Each starts the SDK's analytics client.
    static void saveGameInfo(const Json& result);
    static void initSDK();
};

}  // namespace KovaSDK::Core::Runtime::Base
