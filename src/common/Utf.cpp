#include "common/Utf.h"

#include <cstdint>

namespace common::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i, SurrogateForms forms) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        ok = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && (forms == SurrogateForms::Units || cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return cp;
}

namespace {
char32_t NextCodePoint(std::string_view s, std::size_t& i) { return DecodeUtf8(s, i).value_or(kReplacement); }
}  // namespace

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!DecodeUtf8(s, i)) return false;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}
}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
    // Never more code units than bytes: the buffer is sized once.
    std::u16string out(utf8.size(), u'\0');
    char16_t* w = out.data();
    ForEachUtf16Unit(utf8, [&w](char16_t u) { *w++ = u; });
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string FromUtf16(std::u16string_view utf16, LoneSurrogates lone) {
    std::string out;
    std::size_t i = 0;
    // A leading ASCII run is copied as it is.
    while (i < utf16.size() && utf16[i] < 0x80) ++i;
    if (i == utf16.size()) return std::string(utf16.begin(), utf16.end());
    out.reserve(utf16.size() + utf16.size() / 2);
    out.assign(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(i));
    for (; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, lone == LoneSurrogates::Keep ? char32_t(u) : kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        units += NextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string Utf16Cut(std::string_view utf8, std::size_t maxUnits) {
    if (utf8.size() <= maxUnits && IsAscii(utf8)) return std::string(utf8);
    std::size_t units = 0;
    std::size_t i = 0;
    std::string out;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t cp = NextCodePoint(utf8, i);
        const std::size_t width = cp >= 0x10000 ? 2 : 1;
        if (units + width > maxUnits) {
            out.assign(utf8.substr(0, start));
            if (units < maxUnits) AppendUtf8(out, kReplacement);  // half of a pair
            return out;
        }
        units += width;
    }
    return std::string(utf8);
}

std::string MaskAllButLast4(std::string_view text) {
    std::u16string units = ToUtf16(text);
    if (units.size() <= 4) return std::string(units.size(), '*');
    const std::size_t masked = units.size() - 4;
    std::u16string tail = units.substr(masked);
    if (tail[0] >= 0xDC00 && tail[0] <= 0xDFFF) tail[0] = 0xFFFD;
    return std::string(masked, '*') + FromUtf16(tail);
}

}  // namespace common::text
