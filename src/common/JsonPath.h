#pragma once
// Selection of one JSON value by a path such as "$.urls.cdn", "$.list[0].name" or "$['a.b']".
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common {

using Json = nlohmann::ordered_json;

// The selected value, or nullptr when a step names a missing member, an index out of range, or steps
// into a value that is not an object/array. A malformed path throws InvalidDataError.
const Json* SelectToken(const Json& root, std::string_view path);
Json* SelectToken(Json& root, std::string_view path);

// A copy of the selected value; nullopt when absent.
std::optional<Json> SelectValue(const Json& root, std::string_view path);

// The selected value as text: a JSON string as it is, another scalar or container as its compact JSON
// text; nullopt when absent or JSON null.
std::optional<std::string> SelectString(const Json& root, std::string_view path);

}  // namespace common

namespace foundation {
using common::Json;
using common::SelectString;
using common::SelectToken;
using common::SelectValue;
}  // namespace foundation
