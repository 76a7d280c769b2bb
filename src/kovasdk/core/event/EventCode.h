#pragma once
// The SDK's event codes: 50 shared records made at load time, code = position (1-50), description = the name in
// lower case ("relogin" for RE_LOGIN). Read them on any thread; nothing in the system changes them.
#include <cstdint>
#include <string>
#include <vector>

namespace KovaSDK::Core::Runtime::Event {

class EventCode {
public:
    EventCode(std::int32_t code, std::string description) : code_(code), description_(std::move(description)) {}

    std::int32_t code() const { return code_; }
    void setCode(std::int32_t code) { code_ = code; }
    const std::string& description() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }

    static EventCode INIT;
    static EventCode LOGIN;
    static EventCode RE_LOGIN;
    static EventCode LOGIN_VIEW;
    static EventCode LOGOUT;
    static EventCode DELETE_ACCOUNT;
    static EventCode GET_IN_APP_SKU_DETAIL;
    static EventCode GET_SUBS_SKU_DETAIL;
    static EventCode GET_GOODS_LIST;
    static EventCode PAY;
    static EventCode ALIPAY;
    static EventCode WXPAY;
    static EventCode SHARE;
    static EventCode SHARE_WITH_PLATFORM;
    static EventCode UPLOAD_ROLE;
    static EventCode GET_BIND_LIST;
    static EventCode THIRD_LOGIN;
    static EventCode BIND;
    static EventCode USER_CENTER;
    static EventCode SDK_SHOW_DIALOG;
    static EventCode EXIT_DIALOG;
    static EventCode SHOW_CUSTOMER_SERVICE_CHAT;
    static EventCode SHOW_CUSTOMER_SERVICE_FAQS;
    static EventCode SET_CUSTOMER_SERVICE_USER_INFO;
    static EventCode QUESTIONNAIRE;
    static EventCode OPEN_SUBSCRIPTION;
    static EventCode TRANSLATION;
    static EventCode REVIEW;
    static EventCode REVIEW_IN_APP;
    static EventCode GET_UNREAD_MSG_FLAG;
    static EventCode GET_CURRENT_FCM_TOKEN;
    static EventCode REAL_NAME;
    static EventCode TIME_LIMIT;
    static EventCode PAY_LIMIT;
    static EventCode GET_REMAINING_TIME;
    static EventCode IS_GOOGLE_CONNECTED;
    static EventCode OPEN_MAX_DEBUGGER;
    static EventCode PRELOAD_APPLOVIN_AD;
    static EventCode SET_ADULT_FLAG;
    static EventCode SET_CONSENT_FLAG;
    static EventCode SET_DO_NOT_SELL_FLAG;
    static EventCode SHOW_APPLOVIN_MAX_REWARD_AD;
    static EventCode DEFER_APPLOVIN_INIT;
    static EventCode DO_APPLOVIN_INIT;
    static EventCode RECOVER_ORDER;
    static EventCode IS_JAIL_BROKEN;
    static EventCode PAY_CONSUME;
    static EventCode FACEBOOK_INFO;
    static EventCode WX_SHARE;
    static EventCode REGISTER;

    // The 50 records in code order.
    static const std::vector<const EventCode*>& All();

private:
    std::int32_t code_;
    std::string description_;
};

}  // namespace KovaSDK::Core::Runtime::Event
