#include "kovasdk/core/AnswerReader.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "common/Value.h"

namespace KovaSDK::AnswerReader {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Decimal text with an optional sign; false when the text is not that or does not fit.
template <class I>
bool ParseDecimal(std::string_view text, I& out) {
    if (text.empty()) return false;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // Accumulate negatively so that the minimum fits.
    I value = 0;
    for (char c : text) {
        I digit = static_cast<I>(c - '0');
        if (value < (std::numeric_limits<I>::min() + digit) / 10) return false;
        value = static_cast<I>(value * 10 - digit);
    }
    if (!negative) {
        if (value == std::numeric_limits<I>::min()) return false;
        value = static_cast<I>(-value);
    }
    out = value;
    return true;
}

template <class I>
I ReadInteger(const Json& value, std::string_view member) {
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hiExclusive = -lo;  // 2^31 or 2^63
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) Fail(member, "a number out of range");
        return static_cast<I>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
            Fail(member, "a number out of range");
        return static_cast<I>(v);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        double r = std::nearbyint(d);  // the default rounding mode: half to even
        if (!std::isfinite(r) || r < lo || r >= hiExclusive) Fail(member, "a number out of range");
        return static_cast<I>(r);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        I out{};
        if (!ParseDecimal(value.get_ref<const std::string&>(), out))
            Fail(member, "a string that is not an integer in range");
        return out;
    }
    Fail(member, std::string(KindOf(value)) + " is not an integer");
}

}  // namespace

const Json* Find(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* FindMapped(const Json& object, std::string_view key) {
    if (const Json* exact = Find(object, key)) return exact;
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (EqualsIgnoreCase(it.key(), key)) return &*it;
    return nullptr;
}

const char* KindOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::binary: return "binary data";
        case Json::value_t::discarded: return "nothing";
        default: return "a number";
    }
}

void Fail(std::string_view member, std::string_view problem) {
    throw foundation::InvalidDataError(fmt::format("\"{}\": {}", member, problem));
}

std::string Path(std::string_view parent, std::string_view member) {
    if (parent.empty()) return std::string(member);
    return fmt::format("{}.{}", parent, member);
}

std::string Path(std::string_view parent, std::size_t index) { return fmt::format("{}[{}]", parent, index); }

std::string Dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::int32_t AsInteger(const Json& value, std::string_view member) { return ReadInteger<std::int32_t>(value, member); }

std::int64_t AsInteger64(const Json& value, std::string_view member) {
    return ReadInteger<std::int64_t>(value, member);
}

double AsDouble(const Json& value, std::string_view member) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        std::string_view text = s;
        if (!text.empty() && text[0] == '+') text.remove_prefix(1);
        double d = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(d)) return d;
        Fail(member, "a string that is not a number");
    }
    Fail(member, std::string(KindOf(value)) + " is not a number");
}

bool AsBool(const Json& value, std::string_view member) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0 || value.get<std::uint64_t>() != 0;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
            (s[3] | 0x20) == 'e')
            return true;
        if (s.size() == 5 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'a' && (s[2] | 0x20) == 'l' &&
            (s[3] | 0x20) == 's' && (s[4] | 0x20) == 'e')
            return false;
        Fail(member, "a string that is not a boolean");
    }
    Fail(member, std::string(KindOf(value)) + " is not a boolean");
}

std::string AsText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return {};
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float: return foundation::Value::ToString(value.get<double>());
        default: return Dump(value, 2);
    }
}

std::optional<std::string> AsString(const Json& value, std::string_view member) {
    if (value.is_null()) return std::nullopt;
    if (value.is_object() || value.is_array()) Fail(member, std::string(KindOf(value)) + " is not a string");
    return AsText(value);
}

}  // namespace KovaSDK::AnswerReader
