#pragma once
// The status tables: fixed entries made on first use and never changed. A table's entries, for a lookup
// by code, are its own in declaration order followed by BaseCode's. No code is in two tables.
//
// StatusCodeUtils::FromCode<T>(code) finds the entry of table T for code (BaseCode::KovaSDKFail() when T
// holds none). Found entries are cached per table and code under one lock, so a lookup never depends on
// lookups in other tables: FromCode<BaseCode>(7001) is KovaSDKFail whatever was looked up before.
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "kovasdk/core/Status.h"

namespace KovaSDK::Core::Event {

using KovaSDK::Bean::Result::Status;
using StatusEntries = std::span<const Status* const>;

class BaseCode {
public:
    BaseCode() = default;
    static const Status& Success();
    static const Status& Cancel();
    static const Status& NetworkError();
    static const Status& UnknownHostError();
    static const Status& ParamError();
    static const Status& DataParseError();
    static const Status& SignError();
    static const Status& UserNotLogin();
    static const Status& SDKNotInit();
    static const Status& KovaServiceFail();
    static const Status& ThirdSDKReturnErrorCode();
    static const Status& KovaSDKFail();
    static const Status& QuickClick();
    // This table's own entries in declaration order.
    static StatusEntries OwnEntries();
};

class Init : public BaseCode {
public:
    Init() = default;
    static const Status& GameServerClosed();
    static const Status& ThirdSDKInitFail();
    static StatusEntries OwnEntries();
};

class Login : public BaseCode {
public:
    Login() = default;
    static const Status& UserNotExist();
    static const Status& RegisterFail();
    static const Status& DeviceIsEmulator();
    static const Status& PassUnqualify();
    static const Status& PasswordUnqualify();
    static const Status& StatusFailByService();
    static const Status& PrefetchNumberFail();
    static StatusEntries OwnEntries();
};

class Pay : public BaseCode {
public:
    Pay() = default;
    static const Status& ProductTypeError();
    static const Status& BillingServiceDisconnected();
    static const Status& DataParseError2();
    static const Status& OrderInfoEmpty();
    static const Status& CreateOrderFail();
    static const Status& NotSupportSubscription();
    static const Status& BillingClientNotReady();
    static const Status& NotQuerySKUDetail();
    static const Status& StartPayFail();
    static const Status& PayVerifyFail();
    static const Status& PaySuccessConsumeFail();
    static const Status& SystemNotSupport();
    static const Status& JsApiUnknownResult();
    static StatusEntries OwnEntries();
};

class RealName : public BaseCode {
public:
    RealName() = default;
    static const Status& UserNotRealName();
    static const Status& DataFormatIncorrect();
    static StatusEntries OwnEntries();
};

class Share : public BaseCode {
public:
    Share() = default;
    static const Status& ShareNotOpen();
    static const Status& ShareTypeUnavailable();
    static StatusEntries OwnEntries();
};

class Bind : public BaseCode {
public:
    Bind() = default;
    static const Status& AccountsReachedLimit();
    static const Status& BindListNotRefresh();
    static StatusEntries OwnEntries();
};

}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Runtime::Event::StatusCode {

using KovaSDK::Bean::Result::Status;

class AD : public KovaSDK::Core::Event::BaseCode {
public:
    AD() = default;
    static const Status& ADDisplayed();
    static const Status& ADDisplayFailed();
    static const Status& ADClicked();
    static const Status& ADHidden();
    static const Status& ADLoaded();
    static const Status& ADIsNotReady();
    static const Status& ADUserRewarded();
    static const Status& ADRevenuePaid();
    static const Status& ADSDKNotInit();
    static KovaSDK::Core::Event::StatusEntries OwnEntries();
};

// Public surface for code outside the SDK; nothing here implements it.
class IFindByCode {
public:
    virtual ~IFindByCode() = default;
    virtual Status FindByCode(std::int32_t code) = 0;
};

class StatusCodeUtils {
public:
    // T is BaseCode or a table derived from it. Any thread.
    template <class T>
    static const Status& FromCode(std::int32_t code) {
        using KovaSDK::Core::Event::BaseCode;
        static_assert(std::is_base_of_v<BaseCode, T>, "FromCode needs a status table");
        if constexpr (std::is_same_v<T, BaseCode>) {
            return Lookup(typeid(T), BaseCode::OwnEntries(), {}, code);
        } else {
            return Lookup(typeid(T), T::OwnEntries(), BaseCode::OwnEntries(), code);
        }
    }
    // Entries cached so far (all tables).
    static std::size_t StatusMappingSize();

private:
    static const Status& Lookup(std::type_index table, KovaSDK::Core::Event::StatusEntries own,
                                KovaSDK::Core::Event::StatusEntries inherited, std::int32_t code);
};

}  // namespace KovaSDK::Core::Runtime::Event::StatusCode
