/*
 * Non-template half of the settings reader: it parses asset text, names JSON types and turns
 * failures into SettingsError. The templates in Settings.h call these functions while walking a
 * struct's fields and keep the current key path in Context, from which the messages are built.
 */
#include "engine/Settings.h"

#include <fmt/format.h>

#include "common/JsonText.h"
#include "engine/PackagedResources.h"

namespace engine::settings_detail {

std::string JsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        // The parser stores non-negative integers as unsigned and negative ones as signed;
        // messages make no difference between them.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number with a fraction";
        case Json::value_t::binary: return "binary data";
        case Json::value_t::discarded: return "nothing";
    }
    return "an unknown value";
}

// Folds only ASCII letters, whatever the locale: "Title" equals "TITLE", while bytes outside A-Z
// must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An empty path means the error concerns the whole asset, so the key is left out. With path
// "List[2]" the message reads: settings asset "View": key "List[2]": expected a string, got null.
void FailText(const Context& ctx, const std::string& message) {
    if (ctx.path.empty())
        throw SettingsError(std::string(ctx.asset), {}, fmt::format("settings asset \"{}\": {}", ctx.asset, message));
    throw SettingsError(std::string(ctx.asset), ctx.path,
                        fmt::format("settings asset \"{}\": key \"{}\": {}", ctx.asset, ctx.path, message));
}

// Only the JSON type is named, never the value: settings may hold keys and addresses.
void Fail(const Context& ctx, std::string_view expected, const Json& got) {
    FailText(ctx, fmt::format("expected {}, got {}", expected, JsonTypeName(got)));
}

Json ParseAsset(const std::string& text, std::string_view asset) {
    try {
        return common::ParseJson<Json>(text);
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number too large for a double.
        Context ctx{asset, {}, {}};
        // FailText never returns, so no return value is needed after the catch.
        FailText(ctx, std::string("invalid JSON: ") + e.what());
    }
}

// An empty result means the asset is missing: TryLoadSettings passes that on as none, LoadSettings
// turns it into FailMissing.
std::optional<std::string> LoadAssetText(const std::string& resourceName) {
    return PackagedResources::LoadText(resourceName);
}

void FailMissing(const std::string& resourceName) {
    throw SettingsError(resourceName, {},
                        fmt::format("settings asset \"{}\" not found in {}", resourceName,
                                    PackagedResources::ResourcesPath()));
}

}  // namespace engine::settings_detail
