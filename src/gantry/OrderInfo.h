/*
 * Carries purchase data by value to SdkManager::BuyProduct, with no checks on any field. Each text
 * is optional, so a caller can leave it unset; KovaSdkManager::BuyProduct turns an unset text into
 * an empty one for the billing model.
 */
#pragma once
// A purchase request: the product, its price and the role and server that buy it. Copied on assignment.
#include <cstdint>
#include <optional>
#include <string>

class OrderInfo {
public:
    using Text = std::optional<std::string>;

    // Absent texts and price 0.
    OrderInfo() = default;
    // Ten of the eleven parameters share the type Text, so the compiler cannot catch two that are
    // swapped. Keep the order equal here, in the definition and at the callers.
    OrderInfo(Text productId, std::int32_t price, Text roleId, Text roleName, Text roleLevel, Text roleVIP,
              Text extendInfo, Text productName, Text payNotifyUrl, Text serverId, Text serverName);

    // The text getters return references into this object: they end with it, and a later setter
    // call changes what they show.
    const Text& ProductId() const { return m_ProductId; }
    void SetProductId(Text value) { m_ProductId = std::move(value); }
    std::int32_t Price() const { return m_Price; }
    void SetPrice(std::int32_t value) { m_Price = value; }
    const Text& RoleId() const { return m_RoleId; }
    void SetRoleId(Text value) { m_RoleId = std::move(value); }
    const Text& RoleName() const { return m_RoleName; }
    void SetRoleName(Text value) { m_RoleName = std::move(value); }
    const Text& RoleLevel() const { return m_RoleLevel; }
    void SetRoleLevel(Text value) { m_RoleLevel = std::move(value); }
    const Text& RoleVIP() const { return m_RoleVIP; }
    void SetRoleVIP(Text value) { m_RoleVIP = std::move(value); }
    const Text& ExtendInfo() const { return m_ExtendInfo; }
    void SetExtendInfo(Text value) { m_ExtendInfo = std::move(value); }
    const Text& ProductName() const { return m_ProductName; }
    void SetProductName(Text value) { m_ProductName = std::move(value); }
    const Text& PayNotifyUrl() const { return m_PayNotifyUrl; }
    void SetPayNotifyUrl(Text value) { m_PayNotifyUrl = std::move(value); }
    const Text& ServerId() const { return m_ServerId; }
    void SetServerId(Text value) { m_ServerId = std::move(value); }
    const Text& ServerName() const { return m_ServerName; }
    void SetServerName(Text value) { m_ServerName = std::move(value); }

    // "OrderInfo With ProductId: ..., ServerName: ..."; an absent text leaves its place empty.
    std::string ToString() const;

    // Compares field by field. An absent text differs from an empty one here, although ToString()
    // prints both alike.
    bool operator==(const OrderInfo&) const = default;

private:
    Text m_ProductId;
    // The initializer matters for the defaulted constructor, which would otherwise leave the
    // number indeterminate.
    std::int32_t m_Price = 0;
    Text m_RoleId;
    Text m_RoleName;
    Text m_RoleLevel;
    Text m_RoleVIP;
    Text m_ExtendInfo;
    Text m_ProductName;
    Text m_PayNotifyUrl;
    Text m_ServerId;
    Text m_ServerName;
};
