/*
 * Builds a purchase request from its eleven parts and prints it as one line.
 */
#include "gantry/OrderInfo.h"

#include <fmt/format.h>

OrderInfo::OrderInfo(Text productId, std::int32_t price, Text roleId, Text roleName, Text roleLevel, Text roleVIP,
                     Text extendInfo, Text productName, Text payNotifyUrl, Text serverId, Text serverName)
    : m_ProductId(std::move(productId)),
      m_Price(price),
      m_RoleId(std::move(roleId)),
      m_RoleName(std::move(roleName)),
      m_RoleLevel(std::move(roleLevel)),
      m_RoleVIP(std::move(roleVIP)),
      m_ExtendInfo(std::move(extendInfo)),
      m_ProductName(std::move(productName)),
      m_PayNotifyUrl(std::move(payNotifyUrl)),
      m_ServerId(std::move(serverId)),
      m_ServerName(std::move(serverName)) {}

std::string OrderInfo::ToString() const {
    // The lambda returns a reference, so the fallback has to outlive the call: a static string
    // does, a temporary would dangle.
    auto t = [](const Text& text) -> const std::string& {
        static const std::string empty;
        return text ? *text : empty;
    };
    // With product "p1", price 5 and nothing else set, the line begins "OrderInfo With ProductId:
    // p1, Price: 5, RoleId: , RoleName: ".
    return fmt::format(
        "OrderInfo With ProductId: {0}, Price: {1}, RoleId: {2}, RoleName: {3}, RoleLevel: {4}, RoleVIP: {5}, "
        "ExtendInfo: {6}, ProductName: {7}, PayNotifyUrl: {8}, ServerId: {9}, ServerName: {10}",
        t(m_ProductId), m_Price, t(m_RoleId), t(m_RoleName), t(m_RoleLevel), t(m_RoleVIP), t(m_ExtendInfo),
        t(m_ProductName), t(m_PayNotifyUrl), t(m_ServerId), t(m_ServerName));
}
