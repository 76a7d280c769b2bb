#pragma once
// The result of a login: account id, account, token and analytics distinct id.
#include <cstdint>
#include <optional>
#include <string>

class UserInfo {
public:
    UserInfo(std::int32_t id, std::optional<std::string> account, std::optional<std::string> token,
             std::optional<std::string> distinctID);

    std::int32_t Id() const { return m_Id; }
    void SetId(std::int32_t id) { m_Id = id; }
    const std::optional<std::string>& Account() const { return m_Account; }
    void SetAccount(std::optional<std::string> account) { m_Account = std::move(account); }
    const std::optional<std::string>& Token() const { return m_Token; }
    void SetToken(std::optional<std::string> token) { m_Token = std::move(token); }
    const std::optional<std::string>& DistinctID() const { return m_DistinctID; }
    void SetDistinctID(std::optional<std::string> distinctID) { m_DistinctID = std::move(distinctID); }

    // A positive id and a non-empty account and token.
    bool IsValid() const;
    // "Id: 1, Account: a, Token: ****cdef, DistinctID: d"; the token never appears in clear.
    std::string ToString() const;

private:
    std::int32_t m_Id;
    std::optional<std::string> m_Account;
    std::optional<std::string> m_Token;
    std::optional<std::string> m_DistinctID;
};
