/*
 * Checks the form of names, keys and digests and prepares text for error messages. The Require
 * functions turn a failed check into a FormatError that quotes the text through Printable, so
 * control characters show up escaped.
 */
#include "platform/content/Names.h"

#include <fmt/format.h>

#include "common/SafeName.h"
#include "platform/content/Errors.h"

namespace platform::content {

bool IsSafeName(std::string_view name) {
    return common::IsSafeName(name, {.maxLength = 200, .portableOnly = true, .leadingDot = false});
}

void RequireSafeName(std::string_view name, std::string_view what) {
    if (!IsSafeName(name)) throw FormatError(fmt::format("{} '{}' is not a safe name", what, Printable(name)));
}

bool IsSafeKey(std::string_view key) {
    if (key.empty() || key.size() > 1024 || key.front() == '/') return false;
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    std::size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" the second pass starts at 2, the
    // size, and finds an empty segment. For "a/b" the last pass sets start to 4 and the loop ends.
    while (start <= key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view segment = key.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

void RequireSafeKey(std::string_view key, std::string_view what) {
    if (!IsSafeKey(key)) throw FormatError(fmt::format("{} '{}' is not a valid key", what, Printable(key)));
}

// Uppercase digits are refused because digests are compared as plain text.
bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Printable(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        // Tested before each character, so an escape begun at 119 can bring the text to 123 before
        // the dots.
        if (out.size() >= 120) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace platform::content
