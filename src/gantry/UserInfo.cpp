/*
 * Builds login records, checks them and prints them with the token masked.
 */
#include "gantry/UserInfo.h"

#include "common/Utf.h"

UserInfo::UserInfo(std::int32_t id, std::optional<std::string> account, std::optional<std::string> token,
                   std::optional<std::string> distinctID)
    : m_Id(id), m_Account(std::move(account)), m_Token(std::move(token)), m_DistinctID(std::move(distinctID)) {}

// An absent text fails like an empty one, and so does an id of 0.
bool UserInfo::IsValid() const {
    return m_Id > 0 && m_Account && !m_Account->empty() && m_Token && !m_Token->empty();
}

std::string UserInfo::ToString() const {
    // Token "abcdef" becomes "**cdef"; an absent one prints as nothing.
    std::string masked = m_Token ? foundation::text::MaskAllButLast4(*m_Token) : std::string();
    return "Id: " + std::to_string(m_Id) + ", Account: " + m_Account.value_or("") + ", Token: " + masked +
           ", DistinctID: " + m_DistinctID.value_or("");
}
