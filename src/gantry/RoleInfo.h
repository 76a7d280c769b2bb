#pragma once
// The game's role, as far as the facade's callers describe it.
#include <string>

class RoleInfo {
public:
    const std::string& RoleId() const { return m_RoleId; }
    void SetRoleId(std::string value) { m_RoleId = std::move(value); }

    bool operator==(const RoleInfo&) const = default;

private:
    std::string m_RoleId;
};
