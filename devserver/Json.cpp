#include "devserver/Json.h"

#include <fmt/format.h>

#include "common/Digest.h"
#include "common/JsonText.h"
#include "common/Utf.h"

namespace devserver {

bool NestsTooDeep(std::string_view text) {
    return common::JsonDepthExceededAt(text, kMaxJsonDepth) != std::string_view::npos;
}

nlohmann::ordered_json ParseJson(std::string_view text, std::string_view what) {
    if (NestsTooDeep(text))
        throw BadInput(fmt::format("{} nests deeper than {} levels", what, kMaxJsonDepth));
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw BadInput(fmt::format("{} is not JSON: {}", what, e.what()));
    }
}

std::optional<nlohmann::ordered_json> TryParseJson(std::string_view text) {
    if (NestsTooDeep(text)) return std::nullopt;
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
