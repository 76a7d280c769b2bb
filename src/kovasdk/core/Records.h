/*
 * Defines the value types that travel between JSON answers and C++ callers. Each type lists its
 * fields once in Members, as pairs of a JSON key and a member pointer, and ToJson hands the record
 * to AnswerReader::Write, which works from that list. ToString gives a text form, and equality
 * compares the stored members directly. Optional members keep "not set" apart from an empty
 * string, while plain numbers and flags start at 0 or false. A new field must be added both as a
 * member and in Members.
 */
#pragma once
// Plain records that the results carry and the SDK's callers fill: members in declaration order, each
// record's object form has the member names as keys (AnswerReader::Write).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kovasdk/core/AnswerReader.h"
#include "kovasdk/core/Property.h"

namespace KovaSDK::Bean::Result {

// The "detail" object of a login answer.
class LoginDetail {
    // The macro pastes the name unchanged after Set, so the setter here is Setopenid. It also ends
    // in a private section, which is why each class reopens public before its functions.
    KOVA_PROPERTY(std::optional<std::string>, openid);
    KOVA_PROPERTY(std::optional<std::string>, session_key);
    KOVA_PROPERTY(std::optional<std::string>, unionid);

public:
    // Static, so the field list is available without a record. It sits inside the class because
    // the member pointers name private members.
    static auto Members() {
        using AnswerReader::Field;
        // The key strings are independent of the C++ names: renaming a property does not rename
        // its key, and changing a key changes the JSON form.
        return std::make_tuple(Field("openid", &LoginDetail::openid_),
                               Field("session_key", &LoginDetail::session_key_),
                               Field("unionid", &LoginDetail::unionid_));
    }
    // Passes session_key on as stored; the masking belongs to ToString, so the two forms are not
    // interchangeable for logging.
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    // session_key masked but for its last four characters.
    std::string ToString() const;
    // Generated from the members, not from Members(), so a field left out of that list still
    // counts here. An unset optional and one holding "" are unequal.
    bool operator==(const LoginDetail&) const = default;
};

}  // namespace KovaSDK::Bean::Result

namespace KovaSDK::Bean {

// A user or friend profile.
class SDKUserInfo {
    KOVA_PROPERTY(std::optional<std::string>, ID);
    KOVA_PROPERTY(std::optional<std::string>, Name);
    KOVA_PROPERTY(std::optional<std::string>, Email);
    KOVA_PROPERTY(std::optional<std::string>, Picture);
    // Unset and empty differ here as well: nullopt means no list was given, an empty vector means
    // a list with no entries.
    KOVA_PROPERTY(std::optional<std::vector<std::string>>, Accounts);

public:
    static auto Members() {
        using AnswerReader::Field;
        return std::make_tuple(Field("ID", &SDKUserInfo::ID_), Field("Name", &SDKUserInfo::Name_),
                               Field("Email", &SDKUserInfo::Email_), Field("Picture", &SDKUserInfo::Picture_),
                               Field("Accounts", &SDKUserInfo::Accounts_));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    bool operator==(const SDKUserInfo&) const = default;
};

// A product's one-time price.
class OneTimePurchaseOfferDetails {
    // The initializer after the macro attaches to priceAmountMicros_, the last thing the macro
    // declares. Since the member is not optional, a price that was never set reads the same as a
    // price of 0.
    KOVA_PROPERTY(std::int64_t, priceAmountMicros) = 0;
    KOVA_PROPERTY(std::optional<std::string>, priceCurrencyCode);
    KOVA_PROPERTY(std::optional<std::string>, formattedPrice);

public:
    static auto Members() {
        using AnswerReader::Field;
        using R = OneTimePurchaseOfferDetails;
        return std::make_tuple(Field("priceAmountMicros", &R::priceAmountMicros_),
                               Field("priceCurrencyCode", &R::priceCurrencyCode_),
                               Field("formattedPrice", &R::formattedPrice_));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    bool operator==(const OneTimePurchaseOfferDetails&) const = default;
};

// One store product (not the facade's record of the same name).
class ProductDetail {
    KOVA_PROPERTY(std::optional<std::string>, productId);
    KOVA_PROPERTY(std::optional<std::string>, type);
    KOVA_PROPERTY(std::optional<std::string>, title);
    KOVA_PROPERTY(std::optional<std::string>, name);
    KOVA_PROPERTY(std::optional<std::string>, description);
    // std::optional needs a complete type, so OneTimePurchaseOfferDetails must stay defined above
    // this class. When it is unset, callers must test it before reading a price.
    KOVA_PROPERTY(std::optional<OneTimePurchaseOfferDetails>, oneTimePurchaseOfferDetails);

public:
    static auto Members() {
        using AnswerReader::Field;
        using R = ProductDetail;
        return std::make_tuple(Field("productId", &R::productId_), Field("type", &R::type_),
                               Field("title", &R::title_), Field("name", &R::name_),
                               Field("description", &R::description_),
                               Field("oneTimePurchaseOfferDetails", &R::oneTimePurchaseOfferDetails_));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    // Compares the nested price by its own operator==, so two products differ if just one price
    // field differs, or if only one of them has a price.
    bool operator==(const ProductDetail&) const = default;
};

// Details of one ad event (public fields).
struct ADResult {
    std::optional<std::string> adUnitId;
    std::optional<std::string> networkName;
    std::optional<std::string> networkPlacement;
    std::optional<std::string> placement;
    // Like revenue, this has no unset state: 0 may mean either a reported zero or no value at all.
    std::int64_t requestLatencyMillis = 0;
    std::optional<std::string> creativeId;
    std::optional<std::string> adReviewCreativeId;
    double revenue = 0;
    std::optional<std::string> revenuePrecision;
    std::optional<std::string> dspName;
    std::optional<std::string> dspId;

    static auto Members() {
        using AnswerReader::Field;
        using R = ADResult;
        // With public fields the keys and member names match without the trailing underscore that
        // the property classes use.
        return std::make_tuple(Field("adUnitId", &R::adUnitId), Field("networkName", &R::networkName),
                               Field("networkPlacement", &R::networkPlacement), Field("placement", &R::placement),
                               Field("requestLatencyMillis", &R::requestLatencyMillis),
                               Field("creativeId", &R::creativeId), Field("adReviewCreativeId", &R::adReviewCreativeId),
                               Field("revenue", &R::revenue), Field("revenuePrecision", &R::revenuePrecision),
                               Field("dspName", &R::dspName), Field("dspId", &R::dspId));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    // revenue is compared exactly, with no tolerance: 0.1 + 0.2 does not equal 0.3, and a NaN
    // makes a record unequal even to itself.
    bool operator==(const ADResult&) const = default;
};

// A game role; RoleID starts as "".
class Role {
    KOVA_PROPERTY(std::optional<std::string>, ServerID);
    KOVA_PROPERTY(std::optional<std::string>, ServerName);
    // The one member of Role that starts set. A new Role therefore differs from one whose RoleID
    // was cleared with SetRoleID(std::nullopt).
    KOVA_PROPERTY(std::optional<std::string>, RoleID) = std::string();
    KOVA_PROPERTY(std::optional<std::string>, RoleName);
    // Vip and Level are text, not numbers, so "7" and "07" are different values to operator==.
    KOVA_PROPERTY(std::optional<std::string>, Vip);
    KOVA_PROPERTY(std::optional<std::string>, Level);

public:
    static auto Members() {
        using AnswerReader::Field;
        return std::make_tuple(Field("ServerID", &Role::ServerID_), Field("ServerName", &Role::ServerName_),
                               Field("RoleID", &Role::RoleID_), Field("RoleName", &Role::RoleName_),
                               Field("Vip", &Role::Vip_), Field("Level", &Role::Level_));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    bool operator==(const Role&) const = default;
};

// Argument of the share module (public fields).
struct ShareOption {
    std::optional<std::string> Title;
    std::optional<std::string> ImageUrl;
    std::optional<std::string> Query;
    std::optional<std::string> ImageUrlId;
    std::optional<std::string> Path;
    // Initialized because a bare bool would otherwise hold an indeterminate value in a ShareOption
    // declared without braces.
    bool ToCurrentGroup = false;

    static auto Members() {
        using AnswerReader::Field;
        using R = ShareOption;
        return std::make_tuple(Field("Title", &R::Title), Field("ImageUrl", &R::ImageUrl), Field("Query", &R::Query),
                               Field("ImageUrlId", &R::ImageUrlId), Field("Path", &R::Path),
                               Field("ToCurrentGroup", &R::ToCurrentGroup));
    }
    nlohmann::ordered_json ToJson() const { return AnswerReader::Write(*this); }
    std::string ToString() const { return AnswerReader::Dump(ToJson(), 2); }
    bool operator==(const ShareOption&) const = default;
};

}  // namespace KovaSDK::Bean
