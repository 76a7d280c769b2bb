/*
 * Defines the fixed set of event codes, each pairing a number with a text name, and lists them for
 * callers that need to go through the whole set. The codes are static objects that exist once
 * each, and All() hands out pointers to those same objects rather than copies. A new code
 * therefore needs both a definition and a line in the list.
 */
#include "kovasdk/core/event/EventCode.h"

namespace KovaSDK::Core::Runtime::Event {

// The numbers run from 1 to 50 without gaps or repeats, in the order of definition, and no two
// names are equal. Keep both unique when adding a code; 51 is the next free number.
EventCode EventCode::INIT{1, "init"};
EventCode EventCode::LOGIN{2, "login"};
// The one name that is not simply the identifier in lower case: "relogin", not "re_login". Take
// the text from the object instead of deriving it from the identifier.
EventCode EventCode::RE_LOGIN{3, "relogin"};
EventCode EventCode::LOGIN_VIEW{4, "login_view"};
EventCode EventCode::LOGOUT{5, "logout"};
EventCode EventCode::DELETE_ACCOUNT{6, "delete_account"};
EventCode EventCode::GET_IN_APP_SKU_DETAIL{7, "get_in_app_sku_detail"};
EventCode EventCode::GET_SUBS_SKU_DETAIL{8, "get_subs_sku_detail"};
EventCode EventCode::GET_GOODS_LIST{9, "get_goods_list"};
EventCode EventCode::PAY{10, "pay"};
EventCode EventCode::ALIPAY{11, "alipay"};
EventCode EventCode::WXPAY{12, "wxpay"};
EventCode EventCode::SHARE{13, "share"};
EventCode EventCode::SHARE_WITH_PLATFORM{14, "share_with_platform"};
EventCode EventCode::UPLOAD_ROLE{15, "upload_role"};
EventCode EventCode::GET_BIND_LIST{16, "get_bind_list"};
EventCode EventCode::THIRD_LOGIN{17, "third_login"};
EventCode EventCode::BIND{18, "bind"};
EventCode EventCode::USER_CENTER{19, "user_center"};
EventCode EventCode::SDK_SHOW_DIALOG{20, "sdk_show_dialog"};
EventCode EventCode::EXIT_DIALOG{21, "exit_dialog"};
EventCode EventCode::SHOW_CUSTOMER_SERVICE_CHAT{22, "show_customer_service_chat"};
EventCode EventCode::SHOW_CUSTOMER_SERVICE_FAQS{23, "show_customer_service_faqs"};
EventCode EventCode::SET_CUSTOMER_SERVICE_USER_INFO{24, "set_customer_service_user_info"};
EventCode EventCode::QUESTIONNAIRE{25, "questionnaire"};
EventCode EventCode::OPEN_SUBSCRIPTION{26, "open_subscription"};
EventCode EventCode::TRANSLATION{27, "translation"};
EventCode EventCode::REVIEW{28, "review"};
EventCode EventCode::REVIEW_IN_APP{29, "review_in_app"};
EventCode EventCode::GET_UNREAD_MSG_FLAG{30, "get_unread_msg_flag"};
EventCode EventCode::GET_CURRENT_FCM_TOKEN{31, "get_current_fcm_token"};
EventCode EventCode::REAL_NAME{32, "real_name"};
EventCode EventCode::TIME_LIMIT{33, "time_limit"};
EventCode EventCode::PAY_LIMIT{34, "pay_limit"};
EventCode EventCode::GET_REMAINING_TIME{35, "get_remaining_time"};
EventCode EventCode::IS_GOOGLE_CONNECTED{36, "is_google_connected"};
EventCode EventCode::OPEN_MAX_DEBUGGER{37, "open_max_debugger"};
EventCode EventCode::PRELOAD_APPLOVIN_AD{38, "preload_applovin_ad"};
EventCode EventCode::SET_ADULT_FLAG{39, "set_adult_flag"};
EventCode EventCode::SET_CONSENT_FLAG{40, "set_consent_flag"};
EventCode EventCode::SET_DO_NOT_SELL_FLAG{41, "set_do_not_sell_flag"};
EventCode EventCode::SHOW_APPLOVIN_MAX_REWARD_AD{42, "show_applovin_max_reward_ad"};
EventCode EventCode::DEFER_APPLOVIN_INIT{43, "defer_applovin_init"};
EventCode EventCode::DO_APPLOVIN_INIT{44, "do_applovin_init"};
EventCode EventCode::RECOVER_ORDER{45, "recover_order"};
EventCode EventCode::IS_JAIL_BROKEN{46, "is_jail_broken"};
// Related codes are not always neighbours: PAY is 10 and this one 47, SHARE is 13 and WX_SHARE 49.
// A range of numbers therefore does not stand for a group of events.
EventCode EventCode::PAY_CONSUME{47, "pay_consume"};
EventCode EventCode::FACEBOOK_INFO{48, "facebook_info"};
EventCode EventCode::WX_SHARE{49, "wx_share"};
EventCode EventCode::REGISTER{50, "register"};

// Builds the list on the first call and returns a reference to that same vector afterwards, so the
// pointers and the reference can be kept while the program runs.
const std::vector<const EventCode*>& EventCode::All() {
    // Same order as the definitions, so a code's position is its number less one: PAY, number 10,
    // is at index 9. The compiler does not notice a code that is defined but left out here; it
    // would just be absent from the list. Only addresses are stored, so the list can be built
    // before the codes themselves are constructed, but their contents should not be read during
    // the static initialisation of another source file.
    static const std::vector<const EventCode*> all = {
        &INIT,
        &LOGIN,
        &RE_LOGIN,
        &LOGIN_VIEW,
        &LOGOUT,
        &DELETE_ACCOUNT,
        &GET_IN_APP_SKU_DETAIL,
        &GET_SUBS_SKU_DETAIL,
        &GET_GOODS_LIST,
        &PAY,
        &ALIPAY,
        &WXPAY,
        &SHARE,
        &SHARE_WITH_PLATFORM,
        &UPLOAD_ROLE,
        &GET_BIND_LIST,
        &THIRD_LOGIN,
        &BIND,
        &USER_CENTER,
        &SDK_SHOW_DIALOG,
        &EXIT_DIALOG,
        &SHOW_CUSTOMER_SERVICE_CHAT,
        &SHOW_CUSTOMER_SERVICE_FAQS,
        &SET_CUSTOMER_SERVICE_USER_INFO,
        &QUESTIONNAIRE,
        &OPEN_SUBSCRIPTION,
        &TRANSLATION,
        &REVIEW,
        &REVIEW_IN_APP,
        &GET_UNREAD_MSG_FLAG,
        &GET_CURRENT_FCM_TOKEN,
        &REAL_NAME,
        &TIME_LIMIT,
        &PAY_LIMIT,
        &GET_REMAINING_TIME,
        &IS_GOOGLE_CONNECTED,
        &OPEN_MAX_DEBUGGER,
        &PRELOAD_APPLOVIN_AD,
        &SET_ADULT_FLAG,
        &SET_CONSENT_FLAG,
        &SET_DO_NOT_SELL_FLAG,
        &SHOW_APPLOVIN_MAX_REWARD_AD,
        &DEFER_APPLOVIN_INIT,
        &DO_APPLOVIN_INIT,
        &RECOVER_ORDER,
        &IS_JAIL_BROKEN,
        &PAY_CONSUME,
        &FACEBOOK_INFO,
        &WX_SHARE,
        &REGISTER,
    };
    return all;
}

}  // namespace KovaSDK::Core::Runtime::Event
