#pragma once
// The account providers; the number is what the native SDK receives and what bind lists hold.
#include <cstdint>
#include <optional>
#include <string_view>

namespace KovaSDK::Enums {

enum class AuthAgents : std::int32_t {
    Tourist = 0,
    Facebook = 1,
    Twitter = 2,
    Line = 3,
    Google = 6,
    Apple = 7,
    QQ = 8,
    WeChat = 9,
    Mobile = 10,
    Email = 11,
    Quick = 12,
    DouYin = 13,
};

// The member's name ("Facebook"), or none for a number that names no provider (4, 5, ...).
constexpr std::optional<std::string_view> NameOf(std::int32_t value) {
    switch (value) {
        case 0: return "Tourist";
        case 1: return "Facebook";
        case 2: return "Twitter";
        case 3: return "Line";
        case 6: return "Google";
        case 7: return "Apple";
        case 8: return "QQ";
        case 9: return "WeChat";
        case 10: return "Mobile";
        case 11: return "Email";
        case 12: return "Quick";
        case 13: return "DouYin";
        default: return std::nullopt;
    }
}

}  // namespace KovaSDK::Enums
