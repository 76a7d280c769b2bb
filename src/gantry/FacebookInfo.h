#pragma once
// The Facebook profile summary of the logged-in account: nickname and the profile picture's address.
#include <string>

class FacebookInfo {
public:
    const std::string& Nickname() const { return m_Nickname; }
    void SetNickname(std::string value) { m_Nickname = std::move(value); }
    const std::string& ProfilePicture() const { return m_ProfilePicture; }
    void SetProfilePicture(std::string value) { m_ProfilePicture = std::move(value); }

    bool operator==(const FacebookInfo&) const = default;

private:
    std::string m_Nickname;
    std::string m_ProfilePicture;
};
