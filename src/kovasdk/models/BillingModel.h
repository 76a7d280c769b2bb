/*
 * Carries one order's product, price, server and role data as independent values compared member
 * by member; nothing here keeps related fields in step.
 */
#pragma once
// The SDK's purchase order: a plain record of get/set properties. Nothing is validated here.
#include <cstdint>
#include <optional>
#include <string>

#include "kovasdk/core/Property.h"

namespace KovaSDK::Models {

class BillingModel {
    KOVA_PROPERTY(std::string, ProductId);
    // Having no value differs from holding an empty string, and the two compare unequal.
    KOVA_PROPERTY(std::optional<std::string>, OldPurchaseId);
    KOVA_PROPERTY(std::int32_t, Price) = 0;
    KOVA_PROPERTY(std::string, PriceStr);
    KOVA_PROPERTY(double, Amount) = 0;
    KOVA_PROPERTY(std::string, Currency);
    KOVA_PROPERTY(std::string, ExtendInfo);
    KOVA_PROPERTY(std::string, ServerId);
    KOVA_PROPERTY(std::string, ServerName);
    KOVA_PROPERTY(std::string, RoleId);
    KOVA_PROPERTY(std::string, RoleName);
    KOVA_PROPERTY(std::string, RoleVIP);
    KOVA_PROPERTY(std::string, RoleLevel);
    // A flag kept as text, so equality compares characters: "0" and "false" differ.
    KOVA_PROPERTY(std::string, IsSubscription) = "0";
    KOVA_PROPERTY(std::string, PayNotifyUrl);
    KOVA_PROPERTY(std::string, ProductName);

public:
    // Amount is compared as an exact double: 0.1 + 0.2 does not equal 0.3.
    bool operator==(const BillingModel&) const = default;
};

}  // namespace KovaSDK::Models
