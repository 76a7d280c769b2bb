/*
 * Turns short texts into checked values: a JSON object, an identity number verdict, an age or an
 * integer. FromJson, IdCardVerification and getIntFromString answer bad text with none, false or
 * 0, while GetAgeFromBirth throws. In each public method the form or range tests come before the
 * arithmetic or table lookup that relies on them, so their order matters.
 */
#include "kovasdk/core/StringUtil.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "engine/Log.h"
#include "common/Error.h"
#include "common/JsonText.h"

namespace KovaSDK::utils {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InRange(char c, char lo, char hi) { return c >= lo && c <= hi; }

// [1-9]\d{5} [1-9]\d{3} (0\d|1[0-2]) ([0-2]\d|3[01]) \d{3} [\dXx]
bool HasIdForm(std::string_view s) {
    // Must come first: the tests below index up to s[17].
    if (s.size() != 18) return false;
    if (!InRange(s[0], '1', '9')) return false;
    for (int i = 1; i <= 5; ++i)
        if (!IsDigit(s[i])) return false;
    if (!InRange(s[6], '1', '9')) return false;
    for (int i = 7; i <= 9; ++i)
        if (!IsDigit(s[i])) return false;
    bool month = (s[10] == '0' && IsDigit(s[11])) || (s[10] == '1' && InRange(s[11], '0', '2'));
    bool day = (InRange(s[12], '0', '2') && IsDigit(s[13])) || (s[12] == '3' && InRange(s[13], '0', '1'));
    if (!month || !day) return false;
    for (int i = 14; i <= 16; ++i)
        if (!IsDigit(s[i])) return false;
    return IsDigit(s[17]) || s[17] == 'X' || s[17] == 'x';
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Gives -1 for text with a non-digit, which the callers' "less than 1" tests then refuse. There is
// no overflow test, as it is only given pieces of two or four characters.
int Number(std::string_view digits) {
    int v = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::optional<nlohmann::ordered_json> Zson::FromJson(std::string_view jsonStr) {
    auto j = common::ParseJson<nlohmann::ordered_json>(jsonStr, false);
    // Valid JSON that is not an object, such as [1] or 5, is refused like text that does not
    // parse.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

bool StringUtil::IdCardVerification(std::string_view id) {
    // Guarantees that the first 17 characters are digits, which the subtraction of '0' in the sum
    // needs.
    if (!HasIdForm(id)) return false;
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char checks[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (id[i] - '0') * weights[i];
    // The remainder picks the check character: a sum of 167 leaves 2 (167 = 15 * 11 + 2), so 'X'
    // is expected.
    char expected = checks[sum % 11];
    char last = id[17];
    return last == expected || (expected == 'X' && last == 'x');
}

int StringUtil::GetAgeFromBirth(std::string_view str) { return GetAgeFromBirth(str, foundation::DateTime::Now()); }

int StringUtil::GetAgeFromBirth(std::string_view str, const foundation::DateTime& today) {
    if (str.size() < 8) throw foundation::InvalidDataError("GetAgeFromBirth: the text does not start with a date");
    std::string_view y = str.substr(0, 4), m = str.substr(4, 2), d = str.substr(6, 2);
    engine::Log::Info(fmt::format("{} : {} : {}", y, m, d));
    int year = Number(y), month = Number(m), day = Number(d);
    // The month range is tested before DaysIn is called, because DaysIn uses month - 1 as an index
    // into its table.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        throw foundation::InvalidDataError("GetAgeFromBirth: the text does not start with a valid date");
    int age = today.Year() - year;
    // The year difference is one too high until the birthday is reached: born 20000615, on 14 June
    // 2024 it is 24 and drops to 23; on 15 June it stays 24.
    if (today.Month() < month || (today.Month() == month && today.Day() < day)) --age;
    return age;
}

int StringUtil::getIntFromString(std::string_view str) {
    // Whitespace around, an optional sign, decimal digits, in range.
    std::size_t b = 0, e = str.size();
    while (b < e && std::isspace(static_cast<unsigned char>(str[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(str[e - 1]))) --e;
    std::string_view t = str.substr(b, e - b);
    // std::from_chars takes a leading '-' but no '+', so the plus is cut off here.
    bool plus = !t.empty() && t[0] == '+';
    std::string_view digits = plus ? t.substr(1) : t;
    int value = 0;
    // With the plus removed, "+-5" would parse as -5; the !plus test refuses it.
    bool signOk = !digits.empty() && (IsDigit(digits[0]) || (!plus && digits[0] == '-' && digits.size() > 1 && IsDigit(digits[1])));
    if (signOk) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Both tests are needed: ec catches a number too large for int, and end catches trailing
        // text, as in "12a".
        if (ec == std::errc() && end == digits.data() + digits.size()) return value;
    }
    engine::Log::Info(fmt::format("parse fail: {}", str));
    return 0;
}

}  // namespace KovaSDK::utils
