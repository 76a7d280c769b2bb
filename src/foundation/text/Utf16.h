#pragma once
// Texts are UTF-8; where the system counts, cuts or masks characters it counts UTF-16 code units.
// Invalid UTF-8 input is read as U+FFFD, one per invalid byte; lone surrogates are written as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::text {

std::u16string ToUtf16(std::string_view utf8);
// Lone (unpaired) surrogates become U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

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

}  // namespace foundation::text
