#include "devserver/Json.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/Digest.h"
#include "common/Utf.h"

namespace devserver {

int JsonNesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

nlohmann::ordered_json ParseJson(std::string_view text, std::string_view what) {
    if (JsonNesting(text) > kMaxJsonDepth)
        throw BadInput(fmt::format("{} nests deeper than {} levels", what, kMaxJsonDepth));
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw BadInput(fmt::format("{} is not JSON: {}", what, e.what()));
    }
}

std::optional<nlohmann::ordered_json> TryParseJson(std::string_view text) {
    if (JsonNesting(text) > kMaxJsonDepth) return std::nullopt;
    auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

void PutBody(nlohmann::ordered_json& item, const std::string& body) {
    if (common::text::IsValidUtf8(body)) item["body"] = body;
    else item["bodyHex"] = common::HexEncode(body);
}

std::string ReadableText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i;
        if (common::text::DecodeUtf8(text, next)) {
            out.append(text.substr(i, next - i));
            i = next;
        } else {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return out;
}

}  // namespace devserver
