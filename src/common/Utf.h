#pragma once
// Texts are UTF-8; where the system counts, cuts or masks characters it counts UTF-16 code units.
// Invalid UTF-8 input is read as U+FFFD, one per invalid byte; lone surrogates are written as U+FFFD unless
// the caller keeps them (see SurrogateForms, LoneSurrogates).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common::text {

// How the three-byte forms of surrogate values (ED A0..BF xx) are read: as invalid bytes, or as the
// surrogate code unit itself (for texts that carry lone surrogates through UTF-8 on purpose).
enum class SurrogateForms { Invalid, Units };
// How a lone surrogate unit is written as UTF-8: as U+FFFD, or as its three-byte form.
enum class LoneSurrogates { Replace, Keep };

// Decodes the code point at s[i] and moves i past it. Overlong forms, values above U+10FFFF, truncated
// or malformed sequences are invalid: the answer is none and i moves one byte.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i, SurrogateForms forms = SurrogateForms::Invalid);

// True when the whole text is well-formed UTF-8 (no surrogate forms).
bool IsValidUtf8(std::string_view s);

// Calls fn with each UTF-16 code unit of the text; an invalid byte gives one U+FFFD.
template <class Fn>
void ForEachUtf16Unit(std::string_view s, Fn&& fn, SurrogateForms forms = SurrogateForms::Invalid) {
    for (std::size_t i = 0; i < s.size();) {
        if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {  // ASCII without the decoder's call
            fn(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        const char32_t cp = DecodeUtf8(s, i, forms).value_or(U'\uFFFD');
        if (cp >= 0x10000) {
            fn(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            fn(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            fn(static_cast<char16_t>(cp));
        }
    }
}

std::u16string ToUtf16(std::string_view utf8);
// Lone (unpaired) surrogates become U+FFFD unless kept.
std::string FromUtf16(std::u16string_view utf16, LoneSurrogates lone = LoneSurrogates::Replace);

// Appends the UTF-8 form of one code point (surrogate values included, as their three-byte form).
void AppendUtf8(std::string& out, char32_t codePoint);

// Number of UTF-16 code units of the text.
std::size_t Utf16Length(std::string_view utf8);

// The first maxUnits code units. When the cut falls between the two halves of a surrogate pair, the
// half pair left at the end becomes U+FFFD, so the result is valid UTF-8 of exactly maxUnits units
// (what a UTF-8 encoder makes of the lone high surrogate). Invalid input bytes count one unit each and
// are copied as they are.
std::string Utf16Cut(std::string_view utf8, std::size_t maxUnits);

// Every code unit but the last four replaced by '*'; a text of four units or fewer is replaced whole.
// When the fourth-last unit is the low half of a pair, that half becomes U+FFFD.
std::string MaskAllButLast4(std::string_view text);

}  // namespace common::text

namespace foundation {
namespace text = common::text;
}  // namespace foundation
