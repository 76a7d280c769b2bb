#pragma once
// Settings objects: plain structs filled from a JSON asset, keeping the struct's own defaults for keys
// the asset does not have. A struct opts in with a field list next to its declaration:
//
//   struct ViewSettings { bool Enabled = false; std::string Title = "x"; std::vector<std::string> Tags; };
//   LANTERN_SETTINGS(ViewSettings, Enabled, Title, Tags)
//   auto view = engine::LoadSettings<ViewSettings>("ViewSettings");
//
// Field types: bool, integers, floating point, std::string, enums (a JSON integer, or a member name once
// the enum has LANTERN_SETTINGS_ENUM), std::optional<T> (JSON null is none), std::vector<T>, nested
// settings structs (absent nested keys keep their defaults) and nlohmann::ordered_json (taken as is).
// Keys naming no field are ignored. A value of the wrong type is a SettingsError naming the asset and key.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Error.h"
#include "common/Traits.h"

// ---- preprocessor helpers: LANTERN_PP_FOR_EACH(m, ctx, a, b, ...) expands to m(ctx, a) m(ctx, b) ...
#define LANTERN_PP_PARENS ()
#define LANTERN_PP_EXPAND(...) LANTERN_PP_EXPAND3(LANTERN_PP_EXPAND3(LANTERN_PP_EXPAND3(LANTERN_PP_EXPAND3(__VA_ARGS__))))
#define LANTERN_PP_EXPAND3(...) LANTERN_PP_EXPAND2(LANTERN_PP_EXPAND2(LANTERN_PP_EXPAND2(LANTERN_PP_EXPAND2(__VA_ARGS__))))
#define LANTERN_PP_EXPAND2(...) LANTERN_PP_EXPAND1(LANTERN_PP_EXPAND1(LANTERN_PP_EXPAND1(LANTERN_PP_EXPAND1(__VA_ARGS__))))
#define LANTERN_PP_EXPAND1(...) __VA_ARGS__
#define LANTERN_PP_FOR_EACH(macro, ctx, ...) \
    __VA_OPT__(LANTERN_PP_EXPAND(LANTERN_PP_FOR_EACH_HELPER(macro, ctx, __VA_ARGS__)))
#define LANTERN_PP_FOR_EACH_HELPER(macro, ctx, a1, ...) \
    macro(ctx, a1) __VA_OPT__(LANTERN_PP_FOR_EACH_AGAIN LANTERN_PP_PARENS(macro, ctx, __VA_ARGS__))
#define LANTERN_PP_FOR_EACH_AGAIN() LANTERN_PP_FOR_EACH_HELPER

#define LANTERN_SETTINGS_FIELD_(ctx, field) lanternVisit(#field, lanternSettings.field);
#define LANTERN_SETTINGS_ENUM_NAME_(Enum, member) std::pair<Enum, std::string_view>{Enum::member, #member},

// Declares the JSON field list of settings struct Type; use it in Type's namespace, after Type.
#define LANTERN_SETTINGS(Type, ...)                                                              \
    template <class LanternVisitor>                                                              \
    void LanternSettingsFields(Type& lanternSettings, LanternVisitor&& lanternVisit) {           \
        LANTERN_PP_FOR_EACH(LANTERN_SETTINGS_FIELD_, Type, __VA_ARGS__)                          \
    }                                                                                            \
    template <class LanternVisitor>                                                              \
    void LanternSettingsFields(const Type& lanternSettings, LanternVisitor&& lanternVisit) {     \
        LANTERN_PP_FOR_EACH(LANTERN_SETTINGS_FIELD_, Type, __VA_ARGS__)                          \
    }

// Lets settings read enum Enum from its member names as well as numbers; use it in Enum's namespace.
#define LANTERN_SETTINGS_ENUM(Enum, ...)                                                          \
    [[maybe_unused]] inline std::span<const std::pair<Enum, std::string_view>> LanternEnumNames(Enum) { \
        static const std::pair<Enum, std::string_view> names[] = {                                \
            LANTERN_PP_FOR_EACH(LANTERN_SETTINGS_ENUM_NAME_, Enum, __VA_ARGS__)};                 \
        return names;                                                                             \
    }

namespace engine {

// A settings asset that is missing, not JSON, or holds a value of the wrong type.
class SettingsError : public common::Error {
public:
    SettingsError(std::string asset, std::string key, const std::string& message)
        : Error(message), asset_(std::move(asset)), key_(std::move(key)) {}
    const char* Kind() const noexcept override { return "SettingsError"; }
    const std::string& Asset() const { return asset_; }
    // Path of the offending key ("Outer.Inner", "List[2]"); empty for errors of the whole asset.
    const std::string& Key() const { return key_; }

private:
    std::string asset_;
    std::string key_;
};

struct SettingsOptions {
    // Also take a key that differs from the field's name only in letter case (an exact key wins).
    bool ignoreKeyCase = false;
};

namespace settings_detail {

using Json = nlohmann::ordered_json;

struct Context {
    std::string_view asset;
    std::string path;
    SettingsOptions options;
};

// "a string", "an integer", ...
std::string JsonTypeName(const Json& value);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
[[noreturn]] void Fail(const Context& ctx, std::string_view expected, const Json& got);
[[noreturn]] void FailText(const Context& ctx, const std::string& message);

template <class T>
concept Struct = requires(T& t) { LanternSettingsFields(t, [](const char*, auto&) {}); };

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T e) { LanternEnumNames(e); };

using common::IsOptional;
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
inline constexpr bool kUnsupported = false;

template <class T>
void Fill(T& target, const Json& object, Context& ctx);

template <class T>
void Read(const Json& j, T& out, Context& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) Fail(ctx, "a boolean", j);
        out = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!j.is_number_integer()) Fail(ctx, "an integer", j);
        bool fits;
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            fits = v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
            if (fits) out = static_cast<T>(v);
        } else {
            auto v = j.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>)
                fits = v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                       v <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
            else
                fits = v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max();
            if (fits) out = static_cast<T>(v);
        }
        if (!fits) FailText(ctx, "integer out of range");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) Fail(ctx, "a number", j);
        double v = j.get<double>();
        if (v > static_cast<double>(std::numeric_limits<T>::max()) ||
            v < -static_cast<double>(std::numeric_limits<T>::max()))
            FailText(ctx, "number out of range");
        out = static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) Fail(ctx, "a string", j);
        out = j.get<std::string>();
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        if (j.is_number_integer()) {
            U raw{};
            Read(j, raw, ctx);
            out = static_cast<T>(raw);
            return;
        }
        if constexpr (NamedEnum<T>) {
            if (!j.is_string()) Fail(ctx, "an enum member name or number", j);
            const auto& name = j.get_ref<const std::string&>();
            auto names = LanternEnumNames(T{});
            for (const auto& [value, member] : names)
                if (member == name) { out = value; return; }
            for (const auto& [value, member] : names)
                if (EqualsIgnoreCase(member, name)) { out = value; return; }
            FailText(ctx, "\"" + name + "\" names no enum member");
        } else {
            Fail(ctx, "an enum number", j);
        }
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        typename T::value_type value{};
        if (out) value = *out;
        Read(j, value, ctx);
        out = std::move(value);
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) Fail(ctx, "an array", j);
        T list;
        std::string base = ctx.path;
        for (std::size_t i = 0; i < j.size(); ++i) {
            ctx.path = base + "[" + std::to_string(i) + "]";
            typename T::value_type item{};
            Read(j[i], item, ctx);
            list.push_back(std::move(item));
        }
        ctx.path = base;
        out = std::move(list);
    } else if constexpr (std::is_same_v<T, Json>) {
        out = j;
    } else if constexpr (Struct<T>) {
        if (!j.is_object()) Fail(ctx, "an object", j);
        Fill(out, j, ctx);
    } else {
        static_assert(kUnsupported<T>, "settings field of an unsupported type");
    }
}

template <class T>
void Fill(T& target, const Json& object, Context& ctx) {
    std::string base = ctx.path;
    LanternSettingsFields(target, [&](const char* name, auto& field) {
        auto it = object.find(name);
        if (it == object.end() && ctx.options.ignoreKeyCase) {
            for (auto k = object.begin(); k != object.end(); ++k)
                if (EqualsIgnoreCase(k.key(), name)) { it = k; break; }
        }
        if (it == object.end()) return;
        ctx.path = base.empty() ? std::string(name) : base + "." + name;
        Read(*it, field, ctx);
    });
    ctx.path = base;
}

template <class T>
Json Write(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, Json>) {
        return Json(value);
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (NamedEnum<T>) {
            for (const auto& [v, member] : LanternEnumNames(T{}))
                if (v == value) return Json(std::string(member));
        }
        return Json(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (IsOptional<T>::value) {
        return value ? Write(*value) : Json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Json list = Json::array();
        for (const auto& item : value) list.push_back(Write(item));
        return list;
    } else if constexpr (Struct<T>) {
        Json object = Json::object();
        LanternSettingsFields(value, [&](const char* name, const auto& field) { object[name] = Write(field); });
        return object;
    } else {
        static_assert(kUnsupported<T>, "settings field of an unsupported type");
    }
}

Json ParseAsset(const std::string& text, std::string_view asset);
std::optional<std::string> LoadAssetText(const std::string& resourceName);
[[noreturn]] void FailMissing(const std::string& resourceName);

}  // namespace settings_detail

// Overwrites the fields of `target` whose keys `json` has; the others keep their values.
template <settings_detail::Struct T>
void FillSettingsFromJson(T& target, const nlohmann::ordered_json& json, std::string_view asset = "<json>",
                          SettingsOptions options = {}) {
    settings_detail::Context ctx{asset, {}, options};
    if (!json.is_object()) settings_detail::Fail(ctx, "a JSON object", json);
    settings_detail::Fill(target, json, ctx);
}

// A default-constructed T filled from `json`.
template <settings_detail::Struct T>
T SettingsFromJson(const nlohmann::ordered_json& json, std::string_view asset = "<json>", SettingsOptions options = {}) {
    T settings{};
    FillSettingsFromJson(settings, json, asset, options);
    return settings;
}

// As SettingsFromJson, from JSON text; text that is not JSON is a SettingsError.
template <settings_detail::Struct T>
T SettingsFromText(const std::string& text, std::string_view asset = "<json>", SettingsOptions options = {}) {
    return SettingsFromJson<T>(settings_detail::ParseAsset(text, asset), asset, options);
}

// The settings of packaged text asset `resourceName` (see PackagedResources); none when it is missing.
template <settings_detail::Struct T>
std::optional<T> TryLoadSettings(const std::string& resourceName, SettingsOptions options = {}) {
    auto text = settings_detail::LoadAssetText(resourceName);
    if (!text) return std::nullopt;
    return SettingsFromText<T>(*text, resourceName, options);
}

// As TryLoadSettings; a missing asset is a SettingsError too.
template <settings_detail::Struct T>
T LoadSettings(const std::string& resourceName, SettingsOptions options = {}) {
    auto settings = TryLoadSettings<T>(resourceName, options);
    if (!settings) settings_detail::FailMissing(resourceName);
    return std::move(*settings);
}

// The JSON form of a settings struct: every listed field, enums by member name where known.
template <settings_detail::Struct T>
nlohmann::ordered_json SettingsToJson(const T& settings) {
    return settings_detail::Write(settings);
}

}  // namespace engine
