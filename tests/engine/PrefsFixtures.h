#pragma once
// Shared between the preference tests and their child processes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "engine/Preferences.h"

namespace testutil {

using PrefValue = std::variant<int, float, std::string>;

struct PrefEntry {
    std::string key;
    PrefValue value;
};

inline std::string HexOf(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Entries of every type, with the awkward values: extremes, -0, NaN, texts with NUL and bytes that
// are not UTF-8, an empty key.
inline std::vector<PrefEntry> TypedSample() {
    using namespace std::string_literals;
    return {
        {"PrivacyKey", 1},
        {"min", std::numeric_limits<int>::min()},
        {"max", std::numeric_limits<int>::max()},
        {"ratio", 0.1f},
        {"negzero", -0.0f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", std::numeric_limits<float>::max()},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"minusinf", -std::numeric_limits<float>::infinity()},
        {"LocalBiPlatform", "cluster-7"s},
        {"empty", ""s},
        {"unicode", "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8E\xAE"s},
        {"binary", "a\0b\xFF\xFE\n\"\\"s},
        {"", 5},
        {"USER_INFO_FB_\xFF", R"({"UserInfo":{"ID":"1","Name":"N"},"IsSucceeded":true})"s},
        {"retyped", "seven"s},
    };
}

inline void WriteTypedSample() {
    using engine::Preferences;
    Preferences::SetInt("retyped", 7);
    Preferences::SetString("deleted", "gone");
    for (const auto& e : TypedSample()) {
        if (auto* i = std::get_if<int>(&e.value)) Preferences::SetInt(e.key, *i);
        else if (auto* f = std::get_if<float>(&e.value)) Preferences::SetFloat(e.key, *f);
        else Preferences::SetString(e.key, std::get<std::string>(e.value));
    }
    Preferences::DeleteKey("deleted");
}

// Payload of save number n in the kill loop: its size varies so that saves take different times.
inline std::string PayloadFor(int n) {
    std::string p = "n=" + std::to_string(n) + ";";
    p.append(static_cast<std::size_t>((n * 7919) % 60000), static_cast<char>('a' + n % 26));
    return p;
}

}  // namespace testutil
