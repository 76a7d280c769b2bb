#pragma once
// The legacy channel: text messages from the native side reach every handler attached to RetEvent.
//
// Threads: a message is delivered on the thread that sends it; handlers run synchronously there. Attach
// and detach are safe from any thread: each builds a new immutable handler list from the current one and
// installs it by compare-and-swap (retrying from the list then current), so a delivery runs the list it took
// at its start and changes take effect from the next message.
// Identity: a handler is a std::shared_ptr; detaching removes the last occurrence of that very pointer.
// Failure: OnRet stops at a failing handler and logs "KovaSDKCallbacker.OnRet:" + the error's full text at
// info level; nothing reaches the sender.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

class KovaSDKCallbackInterface {
public:
    virtual ~KovaSDKCallbackInterface() = default;
    virtual void Callback(const std::string& str) = 0;
};

class KovaSDKCallbacker : public KovaSDKCallbackInterface {
public:
    using OnKovaSDKRetEventHandler = std::function<void(const std::string& str)>;
    using Handler = std::shared_ptr<OnKovaSDKRetEventHandler>;

    enum class CALLBACK_CODE : std::int32_t {
        CALLBACK_INIT_SUCCESS_CODE = 10000,
        CALLBACK_INIT_FAIL_CODE,
        CALLBACK_LOG_INFO_CODE,
        CALLBACK_LOGIN_SUCCESS_CODE,
        CALLBACK_LOGIN_FAIL_CODE,
        CALLBACK_LOGIN_CANCEL_CODE,
        CALLBACK_USER_BIND_ACCOUNT_LIST_SUCCESS_CODE,
        CALLBACK_USER_BIND_ACCOUNT_LIST_FAIL_CODE,
        CALLBACK_SHARE_SUCCESS_CODE,
        CALLBACK_SHARE_FAIL_CODE,
        CALLBACK_SHARE_CANCEL_CODE,
        CALLBACK_SHOW_USER_CENTER_SUCCESS_CODE,
        CALLBACK_PAY_SUCCESS_CODE,
        CALLBACK_PAY_FAIL_CODE,
        CALLBACK_PAY_ORDER_INFO_CODE,
        CALLBACK_GAMEINFO_GAME_SERVER_CLOSED,
        CALLBACK_PAY_SUCCESS_CONSUME_FAIL_CODE,
        CALLBACK_UPLOAD_ROLE_SUCCESS_CODE,
        CALLBACK_UPLOAD_ROLE_FAIL_CODE,
        CALLBACK_BIND_THIRD_SUCCESS_CODE,
        CALLBACK_BIND_THIRD_FAIL_CODE,
        CALLBACK_UNBIND_THIRD_SUCCESS_CODE,
        CALLBACK_UNBIND_THIRD_FAIL_CODE,
        CALLBACK_FCM_TOKEN_CODE,
        CALLBACK_FCM_MSG_CODE,
        CALLBACK_QUESTIONNIRE_CODE,
        CALLBACK_SUBSCRIPTION_CODE,
        CALLBACK_TRANSLATION_CODE,
        CALLBACK_PLAYAD_INIT_CODE,
        CALLBACK_PLAYAD_CODE,
        CALLBACK_REVIEW_CODE,
        CALLBACK_PRODUCT_DETIAL_CODE,
        CALLBACK_REALNAME_CODE,
        CALLBACK_PAYLIMIT_CODE,
        CALLBACK_TIMELIMIT_CODE,
        CALLBACK_REMAININGTIME_CODE,
        CALLBACK_LOGINBYPASSWORD_CODE,
        CALLBACK_REGISTERBYPASSWORD_CODE,
        CALLBACK_DELETEACCOUNT_CODE,
        CALLBACK_CHECKPAY_CODE,
        CALLBACK_LOGINVIEW_CODE,
        CALLBACK_AD_PRELOAD_CODE,
        CALLBACK_LOGOUT_CODE,
        CALLBACK_FACEBOOK_GET_USERINFO_CODE,
    };

    // The single instance, made on the first call. Any thread.
    static KovaSDKCallbacker& GetInstance();

    // RetEvent: attach (append) and detach (remove the last occurrence). Any thread.
    static void AddRetEvent(Handler handler);
    static void RemoveRetEvent(const Handler& handler);
    static std::size_t RetEventCount();

    // Delivers one message to the handlers in attach order, containing a failing handler.
    static void OnRet(const std::string& json);

    void Callback(const std::string& result) override;
    // Calls the handlers without OnRet's guard; nothing when none is attached.
    virtual void onRetEvent(const std::string& str);

private:
    using List = std::vector<Handler>;
    static std::shared_ptr<const List> Handlers();
};

// The scene component that the native side sends "Callback" messages to.
class KovaSDKCallbackService : public engine::Component {
public:
    // The service that woke last; null until one wakes, and once it is destroyed.
    static KovaSDKCallbackService* GetInstance();
    // The channel is open while a callbacker is set. Any thread.
    static void SetKovaSDKCallbacker(KovaSDKCallbacker* callbacker);
    static KovaSDKCallbacker* mKovaSDKCallbacker();

    // The entry of native messages: OnRet when a callbacker is set, else the message is dropped.
    void Callback(const std::string& result);
    bool ReceiveMessage(const std::string& method, const std::string& argument) override;

protected:
    void OnCreate() override;
};
