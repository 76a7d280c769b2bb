#pragma once
// Names and relative paths from outside input that end up in file paths.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// What a single path component may be. "", "." and ".." never pass, nor a name holding '/' or NUL.
struct NameRule {
    std::size_t maxLength = std::numeric_limits<std::size_t>::max();
    // Only [A-Za-z0-9._-]; otherwise any byte but '/', '\\' and NUL.
    bool portableOnly = true;
    // May start with '.'.
    bool leadingDot = true;
};

bool IsSafeName(std::string_view name, const NameRule& rule);

// The path normalised, when it is relative and stays inside the folder it is relative to: not empty,
// no NUL, not absolute, not "." and no ".." left after normalisation. None otherwise.
std::optional<std::string> SafeRelativePath(std::string_view path);

}  // namespace common
