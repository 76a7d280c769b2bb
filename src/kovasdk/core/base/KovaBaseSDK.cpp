/*
 * Runs the init, login and logout flow between the game, the account server and the preference
 * store. Each entry point puts its callback in a Listener slot, and the step behind it reads the
 * slot and copies the callback into its answer handlers. Init must succeed before Login or Logout
 * do any work. The stored user id steers login: while it is empty the device is registered first,
 * and a successful registration stores the id and calls Login again, which then takes the login
 * branch.
 */
#include "kovasdk/core/base/KovaBaseSDK.h"

#include <cstdint>
#include <utility>

#include "engine/Log.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StatusCodes.h"
#include "kovasdk/core/SystemUtil.h"
#include "kovasdk/core/event/SDKEvent.h"
#include "kovasdk/core/net/KovaServer.h"

namespace KovaSDK::Core::Runtime::Base {

using Config::Constants;
using Config::SDKConfig;
using KovaSDK::Core::Event::BaseCode;
using Net::KovaServer;
using Utils::LocalData;

namespace {

// Consecutive registrations that gave an empty id (main thread).
int g_emptyRegistrations = 0;

// The text of an entry: a text as it is, a number in decimal, anything else its JSON text; none when absent.
std::optional<std::string> TextOf(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // An id sent as the number 42 comes back as "42", so numbers and texts can be stored alike.
    return it->dump();
}

Json RegisterFail() { return KovaSDK::Core::Event::Login::RegisterFail().JsonWithMsg(); }

}  // namespace

KovaBaseSDK& KovaBaseSDK::GetInstance() {
    static KovaBaseSDK instance;
    return instance;
}

void KovaBaseSDK::Init(const std::optional<std::string>& appId, const std::optional<std::string>& secretKey,
                       const std::optional<std::string>& baseUrl, Callback callback) {
    Listener::GetInstance().SetInitListener(std::move(callback));
    SDKConfig::appId = appId;
    SDKConfig::secretKey = secretKey;
    SDKConfig::baseUrl = baseUrl;
    // The handlers capture this copy, so a later Init that replaces the slot does not redirect the
    // answer to this one.
    Callback remembered = Listener::GetInstance().GetInitListener();
    KovaServer::gameInfo(
        [remembered](Json result) {
            // Setting "code" on an array or a plain value would throw, so anything but an object
            // is replaced by an empty one.
            if (!result.is_object()) result = Json::object();
            Event::KovaTracker::init();
            // Set before the callback is answered, so the callback can call Login straight away.
            s_isInit = true;
            result["code"] = BaseCode::Success().Code();
            engine::Log::Info("kovabasesdk success");
            Listener::Success(remembered, std::move(result));
        },
        [remembered](int, Json failure) {
            engine::Log::Info("Something wrong happens.");
            Listener::Fail(remembered, std::move(failure));
        });
}

void KovaBaseSDK::Login(Callback callback) {
    // Must come before LoginModule::login(), which takes no argument and reads its callback from
    // this slot.
    Listener::GetInstance().SetLoginListener(callback);
    if (s_isInit) LoginModule::login();
    else Listener::Fail(callback, BaseCode::SDKNotInit().JsonWithMsg());
}

void KovaBaseSDK::Logout(Callback callback) {
    Listener::GetInstance().SetLogoutListener(callback);
    if (s_isInit) {
        s_isLogin = false;
        LoginModule::logout();
    } else {
        Listener::Fail(callback, Json{{"code", BaseCode::SDKNotInit().Code()}, {"msg", "SDK not init."}});
    }
}

void LoginModule::login() {
    Callback remembered = Listener::GetInstance().GetLoginListener();
    if (LocalData::Get(Constants::key_id).empty()) {
        KovaServer::register_(
            [remembered](Json answer) {
                // value() throws on anything but an object, hence the test first; a missing
                // "result" becomes null, for which TextOf gives none.
                const Json result = answer.is_object() ? answer.value("result", Json()) : Json();
                auto id = TextOf(result, "id");
                // A missing or null id fails at once; only an id that is present but empty is
                // tried again below.
                if (!id) {
                    g_emptyRegistrations = 0;
                    Listener::Fail(remembered, RegisterFail());
                    return;
                }
                // The count rises only for an empty id. The first and second empty answers make it
                // 1 and 2 and go on to another try; the third makes it 3, which resets it and
                // reports the failure.
                if (id->empty() && ++g_emptyRegistrations >= LoginModule::kMaxEmptyRegistrations) {
                    g_emptyRegistrations = 0;
                    Listener::Fail(remembered, RegisterFail());
                    return;
                }
                if (!id->empty()) g_emptyRegistrations = 0;
                LocalData::Save(Constants::key_account, TextOf(result, "account").value_or(""));
                // Decides what the Login call below does: a stored id leads to the login request,
                // an empty one to another registration.
                LocalData::Save(Constants::key_id, *id);
                KovaBaseSDK::GetInstance().Login(remembered);
            },
            [remembered](int, Json failure) {
                g_emptyRegistrations = 0;
                Listener::Fail(remembered, std::move(failure));
            });
    } else {
        KovaServer::login(
            [remembered](Json answer) {
                const Json result = answer.is_object() ? answer.value("result", Json()) : Json();
                if (!result.is_object() || !TextOf(result, "account") || !TextOf(result, "id")) {
                    Listener::Fail(remembered, BaseCode::DataParseError().JsonWithMsg());
                    return;
                }
                KovaBaseSDK::s_isLogin = true;
                // Runs before the callback, which therefore finds the account, id and SkipAd
                // already updated, and before answer is moved away.
                loginSuccess(answer);
                Listener::Success(remembered, std::move(answer));
            },
            [remembered](int, Json failure) { Listener::Fail(remembered, std::move(failure)); });
    }
}

void LoginModule::loginSuccess(const Json& answer) {
    const Json result = answer.is_object() ? answer.value("result", Json()) : Json();
    const auto account = TextOf(result, "account").value_or("");
    const auto id = TextOf(result, "id").value_or("");
    // Starts as false, so a login without "skip_ad" clears the value left by an earlier one. True,
    // a non-zero number, "true" and "True" turn it on; another text, even "1", does not.
    bool skipAd = false;
    if (result.is_object())
        if (auto it = result.find("skip_ad"); it != result.end()) {
            if (it->is_boolean()) skipAd = it->get<bool>();
            else if (it->is_number()) skipAd = it->get<double>() != 0;
            else if (it->is_string()) skipAd = it->get<std::string>() == "true" || it->get<std::string>() == "True";
        }
    SDKConfig::SkipAd = skipAd;
    LocalData::Save(Constants::key_account, account);
    LocalData::Save(Constants::key_id, id);
}

void LoginModule::logout() {
    // Emptying the id is what makes the next login() register again.
    LocalData::Save(Constants::key_id, "");
    LocalData::Save(Constants::key_account, "");
    Listener::Success(Listener::GetInstance().GetLogoutListener(), BaseCode::Success().JsonWithMsg("success"));
}

void InitModule::saveGameInfo(const Json&) { Event::KovaTracker::init(); }
void InitModule::initSDK() { Event::KovaTracker::init(); }

}  // namespace KovaSDK::Core::Runtime::Base
