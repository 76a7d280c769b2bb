#include "common/Value.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace common {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::chrono::year_month_day CalendarDate(std::int64_t millis) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{FloorDiv(millis, kMillisPerDay)}}};
}

std::int64_t MillisOfDay(std::int64_t millis) { return millis - FloorDiv(millis, kMillisPerDay) * kMillisPerDay; }

}  // namespace

DateTime DateTime::FromFields(int year, int month, int day, int hour, int minute, int second, int millisecond,
                              DateTimeKind kind) {
    std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw std::invalid_argument(fmt::format("DateTime: invalid date or time {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}",
                                                year, month, day, hour, minute, second, millisecond));
    std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    return DateTime{days * kMillisPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond, kind};
}

DateTime DateTime::UtcNow() {
    using namespace std::chrono;
    return DateTime{duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(), DateTimeKind::Utc};
}

DateTime DateTime::Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    if (millis < 0) millis += 1000;
    return FromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      std::min(local.tm_sec, 59), millis, DateTimeKind::Local);
}

int DateTime::Year() const { return static_cast<int>(CalendarDate(Millis).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CalendarDate(Millis).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CalendarDate(Millis).day())); }
int DateTime::Hour() const { return static_cast<int>(MillisOfDay(Millis) / 3'600'000); }
int DateTime::Minute() const { return static_cast<int>(MillisOfDay(Millis) / 60'000 % 60); }
int DateTime::Second() const { return static_cast<int>(MillisOfDay(Millis) / 1000 % 60); }
int DateTime::Millisecond() const { return static_cast<int>(MillisOfDay(Millis) % 1000); }

std::string DateTime::Format(std::string_view pattern) const {
    std::string out;
    out.reserve(pattern.size() + 4);
    auto starts = [&](std::size_t i, std::string_view token) { return pattern.substr(i, token.size()) == token; };
    for (std::size_t i = 0; i < pattern.size();) {
        if (starts(i, "yyyy")) { out += fmt::format("{:04}", Year()); i += 4; }
        else if (starts(i, "fff")) { out += fmt::format("{:03}", Millisecond()); i += 3; }
        else if (starts(i, "MM")) { out += fmt::format("{:02}", Month()); i += 2; }
        else if (starts(i, "dd")) { out += fmt::format("{:02}", Day()); i += 2; }
        else if (starts(i, "HH")) { out += fmt::format("{:02}", Hour()); i += 2; }
        else if (starts(i, "mm")) { out += fmt::format("{:02}", Minute()); i += 2; }
        else if (starts(i, "ss")) { out += fmt::format("{:02}", Second()); i += 2; }
        else out += pattern[i++];
    }
    return out;
}

const char* Value::KindName(Kind kind) {
    switch (kind) {
        case Kind::None: return "None";
        case Kind::Bool: return "Bool";
        case Kind::Int32: return "Int32";
        case Kind::Int64: return "Int64";
        case Kind::Double: return "Double";
        case Kind::Text: return "Text";
        case Kind::DateTime: return "DateTime";
        case Kind::Json: return "Json";
    }
    return "?";
}

void Value::ThrowKindMismatch(Kind wanted) const {
    throw std::logic_error(fmt::format("Value holds {}, not {}", KindName(GetKind()), KindName(wanted)));
}

std::string Value::ToString(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{}", d);
}

std::string Value::ToString() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return {};
            else if constexpr (std::is_same_v<T, bool>) return ToString(v);
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) return ToString(v);
            else if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, DateTime>) return v.ToString();
            else return v.dump();
        },
        data_);
}

Value::Json Value::ToJson() const {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, DateTime>) return v.ToString();
            else return Json(v);
        },
        data_);
}

Value Value::FromJson(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return {};
        case Json::value_t::boolean: return json.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                return Value(Json(json));
            auto n = json.get<std::int64_t>();
            if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<std::int32_t>(n);
            return n;
        }
        case Json::value_t::number_float: return json.get<double>();
        case Json::value_t::string: return json.get<std::string>();
        default: return Value(Json(json));
    }
}

Dictionary::Dictionary(std::size_t capacity) {
    entries_.reserve(capacity);
    index_.reserve(capacity);
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) : Dictionary(entries.size()) {
    for (const auto& [key, value] : entries) Set(key, value);
}

Value& Dictionary::Set(std::string_view key, Value value) {
    if (Value* existing = Find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    index_.emplace(std::string(key), entries_.size());
    return entries_.emplace_back(std::string(key), std::move(value)).second;
}

bool Dictionary::TryAdd(std::string_view key, Value value) {
    if (Contains(key)) return false;
    Set(key, std::move(value));
    return true;
}

Value& Dictionary::operator[](std::string_view key) {
    if (Value* existing = Find(key)) return *existing;
    return Set(key, Value());
}

const Value* Dictionary::Find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

Value* Dictionary::Find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Dictionary&>(*this).Find(key));
}

bool Dictionary::Remove(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t position = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    Reindex(position);
    return true;
}

void Dictionary::Reindex(std::size_t from) {
    for (std::size_t i = from; i < entries_.size(); ++i) index_.find(entries_[i].first)->second = i;
}

void Dictionary::Clear() {
    entries_.clear();
    index_.clear();
}

std::vector<std::string> Dictionary::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
}

std::string Dictionary::ToString() const {
    std::string out = "{";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i) out += ", ";
        out += entries_[i].first;
        out += ": ";
        out += entries_[i].second.ToString();
    }
    out += "}";
    return out;
}

Value::Json Dictionary::ToJson() const {
    Value::Json object = Value::Json::object();
    for (const auto& [key, value] : entries_) object[key] = value.ToJson();
    return object;
}

Dictionary Dictionary::FromJson(const Value::Json& json) {
    if (!json.is_object())
        throw std::invalid_argument(fmt::format("Dictionary::FromJson: expected a JSON object, got {}", json.type_name()));
    Dictionary dictionary(json.size());
    for (const auto& [key, value] : json.items()) dictionary.Set(key, Value::FromJson(value));
    return dictionary;
}

}  // namespace common
