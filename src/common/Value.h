#pragma once
// Value: a variant of none, bool, 32/64-bit integers, double, text, date-time and nested JSON, with its
// text form. Dictionary: text keys to Values in insertion order (analytics properties, device
// information, the facade's data store).
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace common {

enum class DateTimeKind { Unspecified, Utc, Local };

// A calendar date and time with millisecond precision. `Millis` counts from 1970-01-01 00:00:00 of the
// value's own calendar: for Local values that is the device's wall clock, not an instant.
struct DateTime {
    std::int64_t Millis = 0;
    DateTimeKind Kind = DateTimeKind::Unspecified;

    static DateTime FromUnixMillis(std::int64_t millis, DateTimeKind kind = DateTimeKind::Utc) {
        return DateTime{millis, kind};
    }
    static DateTime FromFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                               int millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);
    // The current time, as the device's wall clock (Local) or in UTC.
    static DateTime Now();
    static DateTime UtcNow();

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // "yyyy-MM-dd HH:mm:ss".
    std::string ToString() const { return Format("yyyy-MM-dd HH:mm:ss"); }
    // Tokens yyyy, MM, dd, HH, mm, ss, fff; every other character is copied.
    std::string Format(std::string_view pattern) const;

    bool operator==(const DateTime&) const = default;
};

class Value {
public:
    enum class Kind { None, Bool, Int32, Int64, Double, Text, DateTime, Json };
    using Json = nlohmann::ordered_json;
    // The stored type for T: long and long long are kept as std::int64_t.
    template <class T>
    using Stored = std::conditional_t<std::is_same_v<T, long long> || std::is_same_v<T, long>, std::int64_t, T>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    // A single character is neither a number nor a flag; pass a text.
    Value(char) = delete;
    // The kind follows the argument's type, not its magnitude: signed types of 32 bits or fewer and unsigned
    // types under 32 bits are Int32, wider types Int64 (so an std::int64_t 0 stays Int64).
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T n) : data_(Integer(n)) {}
    template <std::floating_point T>
    Value(T d) : data_(static_cast<double>(d)) {}
    Value(const char* s) : data_(s ? Data(std::string(s)) : Data()) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    // An absent text is none.
    Value(std::optional<std::string> s) : data_(s ? Data(std::move(*s)) : Data()) {}
    Value(DateTime t) : data_(t) {}
    // Only a JSON value itself (no implicit conversions through the JSON type's constructors).
    template <class J>
        requires std::same_as<std::remove_cvref_t<J>, Json>
    Value(J&& json) : data_(std::forward<J>(json)) {}

    Kind GetKind() const { return static_cast<Kind>(data_.index()); }
    bool IsNone() const { return GetKind() == Kind::None; }

    // T is one of bool, std::int32_t, std::int64_t (long long too), double, std::string, DateTime, Json.
    template <class T>
    bool Is() const {
        return std::holds_alternative<Stored<T>>(data_);
    }
    // Null when the value is of another kind.
    template <class T>
    const Stored<T>* TryGet() const {
        return std::get_if<Stored<T>>(&data_);
    }
    // Throws std::logic_error naming both kinds when the value is of another kind.
    template <class T>
    const Stored<T>& As() const {
        if (auto* p = TryGet<T>()) return *p;
        ThrowKindMismatch(KindOf<T>());
    }

    // The text form: none "", bool "True"/"False", integers in decimal, doubles shortest round-trip
    // ("1.5", "2", "NaN", "Infinity"), texts unchanged, date-times "yyyy-MM-dd HH:mm:ss", JSON compact.
    std::string ToString() const;
    // none null, date-times as their text form, the rest as the matching JSON type.
    Json ToJson() const;
    // null none, booleans, integers (Int32 when they fit), doubles, strings; objects and arrays stay JSON.
    static Value FromJson(const Json& json);

    static std::string ToString(bool b) { return b ? "True" : "False"; }
    static std::string ToString(double d);
    static const char* KindName(Kind kind);

    bool operator==(const Value& other) const = default;

private:
    using Data = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, DateTime, Json>;

    template <class T>
    static Data Integer(T n) {
        if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4) {
            return Data(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(n));
        } else {
            if constexpr (std::is_unsigned_v<T>)
                if (n > static_cast<T>(INT64_MAX)) throw std::out_of_range("Value: integer does not fit 64 bits signed");
            return Data(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(n));
        }
    }

    template <class T>
    static constexpr Kind KindOf() {
        using S = Stored<T>;
        if constexpr (std::is_same_v<S, bool>) return Kind::Bool;
        else if constexpr (std::is_same_v<S, std::int32_t>) return Kind::Int32;
        else if constexpr (std::is_same_v<S, std::int64_t>) return Kind::Int64;
        else if constexpr (std::is_same_v<S, double>) return Kind::Double;
        else if constexpr (std::is_same_v<S, std::string>) return Kind::Text;
        else if constexpr (std::is_same_v<S, DateTime>) return Kind::DateTime;
        else {
            static_assert(std::is_same_v<S, Json>, "Value holds bool, int32, int64, double, text, DateTime or JSON");
            return Kind::Json;
        }
    }
    [[noreturn]] void ThrowKindMismatch(Kind wanted) const;

    Data data_;
};

// Text keys (compared exactly, letter case included) to Values, iterated in insertion order. Replacing a
// value keeps the key's place; removing a key closes the gap. Not thread-safe.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dictionary() = default;
    // Room for `capacity` entries.
    explicit Dictionary(std::size_t capacity);
    // Later duplicates replace earlier values.
    Dictionary(std::initializer_list<Entry> entries);

    // Inserts at the end or replaces the value of an existing key; returns the stored value.
    Value& Set(std::string_view key, Value value);
    // Inserts only when the key is new; false when it was already there.
    bool TryAdd(std::string_view key, Value value);
    // The value of key, inserting none at the end when missing.
    Value& operator[](std::string_view key);

    const Value* Find(std::string_view key) const;
    Value* Find(std::string_view key);
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    bool Remove(std::string_view key);
    void Clear();

    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    std::vector<std::string> Keys() const;
    const Entry& At(std::size_t index) const { return entries_.at(index); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // "{key: value, key: value}" with each value's text form; "{}" when empty.
    std::string ToString() const;
    // A JSON object in insertion order.
    Value::Json ToJson() const;
    // Throws std::invalid_argument when json is not an object.
    static Dictionary FromJson(const Value::Json& json);

    bool operator==(const Dictionary& other) const { return entries_ == other.entries_; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void Reindex(std::size_t from);

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

}  // namespace common

namespace foundation {
using common::DateTime;
using common::DateTimeKind;
using common::Dictionary;
using common::Value;
}  // namespace foundation
