#include "kovasdk/core/StatusCodes.h"

#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace {
using KovaSDK::Bean::Result::Status;

// One table's entries, made on first use (thread-safe static initialisation).
template <std::size_t N>
struct Table {
    explicit Table(std::array<Status, N> e) : entries(std::move(e)) {
        for (std::size_t i = 0; i < N; ++i) pointers[i] = &entries[i];
    }
    std::array<Status, N> entries;
    std::array<const Status*, N> pointers{};
};

const Table<13>& BaseCodeTable() {
    static const Table<13> table(std::array<Status, 13>{{
        Status(1, "Success"),
        Status(2, "User cancel"),
        Status(3, "Network request error"),
        Status(4, "No address associated with hostname"),
        Status(5, "Parameter error"),
        Status(6, "Data parse error"),
        Status(7, "Sign error"),
        Status(8, "User not login"),
        Status(9, "SDK not init"),
        Status(10, "KovaService return fail"),
        Status(11, "Third SDK return error code"),
        Status(12, "An error occurred within the SDK"),
        Status(13, "Quick click"),
    }});
    return table;
}

const Table<2>& InitTable() {
    static const Table<2> table(std::array<Status, 2>{{
        Status(1001, "Game server closed"),
        Status(1002, "Third SDK init fail"),
    }});
    return table;
}

const Table<7>& LoginTable() {
    static const Table<7> table(std::array<Status, 7>{{
        Status(2001, "User not exist"),
        Status(2002, "Register fail"),
        Status(2003, "Device is emulator"),
        Status(2004, "Mobile phone number or Email is invalid"),
        Status(2005, "Password is invalid"),
        Status(2006, "service return login fail."),
        Status(2007, "Prefetch number failed."),
    }});
    return table;
}

const Table<13>& PayTable() {
    static const Table<13> table(std::array<Status, 13>{{
        Status(3001, "Product type error"),
        Status(3002, "Billing service disconnected"),
        Status(3003, "Data parse error"),
        Status(3004, "Order info empty"),
        Status(3005, "Create order fail"),
        Status(3006, "Not support subscription"),
        Status(3007, "BillingClient not ready"),
        Status(3008, "Not query sku detail"),
        Status(3009, "Start pay fail"),
        Status(3010, "Pay verify fail"),
        Status(3011, "Pay success, consume fail"),
        Status(3012, "System not support"),
        Status(3013, "SDK cant know pay result, please handle it."),
    }});
    return table;
}

const Table<2>& RealNameTable() {
    static const Table<2> table(std::array<Status, 2>{{
        Status(4001, "User not real name"),
        Status(4002, "Real name data format is incorrect"),
    }});
    return table;
}

const Table<2>& ShareTable() {
    static const Table<2> table(std::array<Status, 2>{{
        Status(5001, "Sharing function is not turned on"),
        Status(5002, "This sharing type is not available"),
    }});
    return table;
}

const Table<2>& BindTable() {
    static const Table<2> table(std::array<Status, 2>{{
        Status(6001, "The number of bindings has reached the upper limit."),
        Status(6002, "Please refresh bind list first."),
    }});
    return table;
}

const Table<9>& ADTable() {
    static const Table<9> table(std::array<Status, 9>{{
        Status(7001, "AD displayed."),
        Status(7002, "AD display failed."),
        Status(7003, "AD clicked."),
        Status(7004, "AD hidden."),
        Status(7005, "AD loaded."),
        Status(7006, "Ad is loading or loaded fail."),
        Status(7007, "User rewarded."),
        Status(7008, "AD revenue paid."),
        Status(7009, "AD SDK not initialized."),
    }});
    return table;
}

}  // namespace

namespace KovaSDK::Core::Event {
const Status& BaseCode::Success() { return BaseCodeTable().entries[0]; }
const Status& BaseCode::Cancel() { return BaseCodeTable().entries[1]; }
const Status& BaseCode::NetworkError() { return BaseCodeTable().entries[2]; }
const Status& BaseCode::UnknownHostError() { return BaseCodeTable().entries[3]; }
const Status& BaseCode::ParamError() { return BaseCodeTable().entries[4]; }
const Status& BaseCode::DataParseError() { return BaseCodeTable().entries[5]; }
const Status& BaseCode::SignError() { return BaseCodeTable().entries[6]; }
const Status& BaseCode::UserNotLogin() { return BaseCodeTable().entries[7]; }
const Status& BaseCode::SDKNotInit() { return BaseCodeTable().entries[8]; }
const Status& BaseCode::KovaServiceFail() { return BaseCodeTable().entries[9]; }
const Status& BaseCode::ThirdSDKReturnErrorCode() { return BaseCodeTable().entries[10]; }
const Status& BaseCode::KovaSDKFail() { return BaseCodeTable().entries[11]; }
const Status& BaseCode::QuickClick() { return BaseCodeTable().entries[12]; }
KovaSDK::Core::Event::StatusEntries BaseCode::OwnEntries() { return BaseCodeTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& Init::GameServerClosed() { return InitTable().entries[0]; }
const Status& Init::ThirdSDKInitFail() { return InitTable().entries[1]; }
KovaSDK::Core::Event::StatusEntries Init::OwnEntries() { return InitTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& Login::UserNotExist() { return LoginTable().entries[0]; }
const Status& Login::RegisterFail() { return LoginTable().entries[1]; }
const Status& Login::DeviceIsEmulator() { return LoginTable().entries[2]; }
const Status& Login::PassUnqualify() { return LoginTable().entries[3]; }
const Status& Login::PasswordUnqualify() { return LoginTable().entries[4]; }
const Status& Login::StatusFailByService() { return LoginTable().entries[5]; }
const Status& Login::PrefetchNumberFail() { return LoginTable().entries[6]; }
KovaSDK::Core::Event::StatusEntries Login::OwnEntries() { return LoginTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& Pay::ProductTypeError() { return PayTable().entries[0]; }
const Status& Pay::BillingServiceDisconnected() { return PayTable().entries[1]; }
const Status& Pay::DataParseError2() { return PayTable().entries[2]; }
const Status& Pay::OrderInfoEmpty() { return PayTable().entries[3]; }
const Status& Pay::CreateOrderFail() { return PayTable().entries[4]; }
const Status& Pay::NotSupportSubscription() { return PayTable().entries[5]; }
const Status& Pay::BillingClientNotReady() { return PayTable().entries[6]; }
const Status& Pay::NotQuerySKUDetail() { return PayTable().entries[7]; }
const Status& Pay::StartPayFail() { return PayTable().entries[8]; }
const Status& Pay::PayVerifyFail() { return PayTable().entries[9]; }
const Status& Pay::PaySuccessConsumeFail() { return PayTable().entries[10]; }
const Status& Pay::SystemNotSupport() { return PayTable().entries[11]; }
const Status& Pay::JsApiUnknownResult() { return PayTable().entries[12]; }
KovaSDK::Core::Event::StatusEntries Pay::OwnEntries() { return PayTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& RealName::UserNotRealName() { return RealNameTable().entries[0]; }
const Status& RealName::DataFormatIncorrect() { return RealNameTable().entries[1]; }
KovaSDK::Core::Event::StatusEntries RealName::OwnEntries() { return RealNameTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& Share::ShareNotOpen() { return ShareTable().entries[0]; }
const Status& Share::ShareTypeUnavailable() { return ShareTable().entries[1]; }
KovaSDK::Core::Event::StatusEntries Share::OwnEntries() { return ShareTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Event {
const Status& Bind::AccountsReachedLimit() { return BindTable().entries[0]; }
const Status& Bind::BindListNotRefresh() { return BindTable().entries[1]; }
KovaSDK::Core::Event::StatusEntries Bind::OwnEntries() { return BindTable().pointers; }
}  // namespace KovaSDK::Core::Event

namespace KovaSDK::Core::Runtime::Event::StatusCode {
const Status& AD::ADDisplayed() { return ADTable().entries[0]; }
const Status& AD::ADDisplayFailed() { return ADTable().entries[1]; }
const Status& AD::ADClicked() { return ADTable().entries[2]; }
const Status& AD::ADHidden() { return ADTable().entries[3]; }
const Status& AD::ADLoaded() { return ADTable().entries[4]; }
const Status& AD::ADIsNotReady() { return ADTable().entries[5]; }
const Status& AD::ADUserRewarded() { return ADTable().entries[6]; }
const Status& AD::ADRevenuePaid() { return ADTable().entries[7]; }
const Status& AD::ADSDKNotInit() { return ADTable().entries[8]; }
KovaSDK::Core::Event::StatusEntries AD::OwnEntries() { return ADTable().pointers; }
}  // namespace KovaSDK::Core::Runtime::Event::StatusCode

namespace KovaSDK::Core::Runtime::Event::StatusCode {
namespace {
struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::type_index, std::int32_t>, const Status*> mapping;
};
Cache& TheCache() {
    static Cache* cache = new Cache;  // lookups may run on Java threads during exit
    return *cache;
}
}  // namespace

const Status& StatusCodeUtils::Lookup(std::type_index table, KovaSDK::Core::Event::StatusEntries own,
                                      KovaSDK::Core::Event::StatusEntries inherited, std::int32_t code) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    auto key = std::make_pair(table, code);
    if (auto it = cache.mapping.find(key); it != cache.mapping.end()) return *it->second;
    for (auto entries : {own, inherited})
        for (const Status* entry : entries)
            if (entry->Code() == code) {
                cache.mapping.emplace(key, entry);
                return *entry;
            }
    return KovaSDK::Core::Event::BaseCode::KovaSDKFail();
}

std::size_t StatusCodeUtils::StatusMappingSize() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.mapping.size();
}

}  // namespace KovaSDK::Core::Runtime::Event::StatusCode
