#pragma once
// Checks for names that end up in file paths (catalog ids, bundle names) and for content keys.
#include <string>
#include <string_view>

namespace platform::content {

// A name that is safe as one path component: 1..200 characters of [A-Za-z0-9._-], not starting
// with '.', so never "", ".", "..", absolute, or containing a separator or NUL.
bool IsSafeName(std::string_view name);
// Throws FormatError "<what> '<name>' is not a safe name" when !IsSafeName(name).
void RequireSafeName(std::string_view name, std::string_view what);

// A content key: non-empty, no NUL or control characters, no backslash, no leading '/', no empty,
// "." or ".." segment between '/'. Keys may contain '/' ("Assets/Res/Main.dll.bytes").
bool IsSafeKey(std::string_view key);
void RequireSafeKey(std::string_view key, std::string_view what);

// True for 64 lower-case hex digits.
bool IsSha256Hex(std::string_view text);

// For messages: the name with control characters escaped, cut to 120 characters.
std::string Printable(std::string_view name);

}  // namespace platform::content
