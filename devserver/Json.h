#pragma once
// JSON and body text as the dev server reads and shows them: nesting is bounded (a deep document would exhaust the
// stack of whatever walks it), and stored bytes are always shown as valid UTF-8.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace devserver {

// Deepest nesting of arrays and objects accepted in any JSON the server parses or stores.
inline constexpr int kMaxJsonDepth = 64;

// Thrown for input the server refuses; handlers answer 400 with its message.
class BadInput : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// True when the arrays and objects in text nest deeper than kMaxJsonDepth (brackets inside strings do not count).
bool NestsTooDeep(std::string_view text);

// Parses text; what names it in the error ("table", a file path). Throws BadInput when it is not JSON or nests
// deeper than kMaxJsonDepth.
nlohmann::ordered_json ParseJson(std::string_view text, std::string_view what);
// nullopt when text is not JSON or nests too deep.
std::optional<nlohmann::ordered_json> TryParseJson(std::string_view text);

// Sets item["body"] to the body when it is valid UTF-8, else item["bodyHex"] to its bytes in hex.
void PutBody(nlohmann::ordered_json& item, const std::string& body);
// The text with each byte that is not part of valid UTF-8 written as "\xHH".
std::string ReadableText(std::string_view text);

}  // namespace devserver
