#pragma once
// The ways an answer member is read. Each failure is a foundation::InvalidDataError whose message names the
// member ("\"result.account\": a string that is not an integer") and never holds the member's value.
//
//   as an integer  integral numbers in range; other numbers rounded half to even; decimal text with an
//                  optional sign; booleans 1/0. Anything else, or out of range, fails (never wraps).
//   as text        a string's characters; null ""; numbers in decimal; booleans "True"/"False";
//                  objects and arrays as JSON indented by two blanks. Never fails.
//   as a string    as text, but null is none and objects and arrays fail.
//   mapped         a record's members take the answer members of the same name, an exact-case key first,
//                  else one that differs only in letter case; members the answer lacks keep their defaults.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Error.h"

namespace KovaSDK::AnswerReader {

using Json = nlohmann::ordered_json;

// The member of an object with exactly this key, or null.
const Json* Find(const Json& object, std::string_view key);
// The exact-case key, else the first key equal to it ignoring ASCII letter case; null when none.
const Json* FindMapped(const Json& object, std::string_view key);

std::int32_t AsInteger(const Json& value, std::string_view member);
std::int64_t AsInteger64(const Json& value, std::string_view member);
double AsDouble(const Json& value, std::string_view member);
bool AsBool(const Json& value, std::string_view member);
std::string AsText(const Json& value);
std::optional<std::string> AsString(const Json& value, std::string_view member);

// "a string", "an object", ... (no value).
const char* KindOf(const Json& value);
[[noreturn]] void Fail(std::string_view member, std::string_view problem);
std::string Path(std::string_view parent, std::string_view member);
std::string Path(std::string_view parent, std::size_t index);

// JSON text of an object form or any JSON value, invalid UTF-8 replaced.
std::string Dump(const Json& value, int indent = -1);

// ---- records: a type with `static auto Members()` returning a tuple of Member{name, pointer} ----

template <class R, class T>
struct Member {
    const char* name;
    T R::*pointer;
};
template <class R, class T>
constexpr Member<R, T> Field(const char* name, T R::*pointer) {
    return {name, pointer};
}

template <class T>
concept Record = requires { T::Members(); };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <Record R>
R Map(const Json& object, std::string_view path, bool exactKeys = false);

// Reads one value of a record member's type.
template <class T>
void ReadInto(T& out, const Json& value, std::string_view path, bool exactKeys) {
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        out = AsString(value, path);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = AsString(value, path).value_or("");
    } else if constexpr (std::is_same_v<T, bool>) {
        out = AsBool(value, path);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        out = AsInteger(value, path);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        out = AsInteger64(value, path);
    } else if constexpr (std::is_same_v<T, double>) {
        out = AsDouble(value, path);
    } else if constexpr (IsOptional<T>::value) {
        if (value.is_null()) {
            out.reset();
            return;
        }
        typename T::value_type inner{};
        ReadInto(inner, value, path, exactKeys);
        out = std::move(inner);
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) Fail(path, std::string(KindOf(value)) + " is not an array");
        T list;
        list.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            typename T::value_type item{};
            ReadInto(item, value[i], Path(path, i), exactKeys);
            list.push_back(std::move(item));
        }
        out = std::move(list);
    } else if constexpr (Record<T>) {
        out = Map<T>(value, path, exactKeys);
    } else {
        static_assert(!sizeof(T*), "a record member of an unsupported type");
    }
}

template <Record R>
R Map(const Json& object, std::string_view path, bool exactKeys) {
    if (!object.is_object()) Fail(path, std::string(KindOf(object)) + " is not an object");
    R record{};
    std::apply(
        [&](const auto&... member) {
            (
                [&] {
                    const Json* v = exactKeys ? Find(object, member.name) : FindMapped(object, member.name);
                    if (v) ReadInto(record.*(member.pointer), *v, Path(path, member.name), exactKeys);
                }(),
                ...);
        },
        R::Members());
    return record;
}

// The object form of a value: records as objects of their members, none as null.
template <class T>
Json Write(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return value ? Write(*value) : Json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Json list = Json::array();
        for (const auto& item : value) list.push_back(Write(item));
        return list;
    } else if constexpr (Record<T>) {
        Json object = Json::object();
        std::apply([&](const auto&... member) { ((object[member.name] = Write(value.*(member.pointer))), ...); },
                   T::Members());
        return object;
    } else {
        return Json(value);
    }
}

}  // namespace KovaSDK::AnswerReader
