#pragma once
// Reading JSON text from outside the process. The library's copies and writes of a document recurse once
// per level of nesting, so a hostile text of a few hundred kilobytes of "[" would overflow the stack long
// after it was read; texts nested deeper than kMaxJsonDepth are refused as malformed instead.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common {

inline constexpr std::size_t kMaxJsonDepth = 256;

// Offset of the first bracket that opens a level past maxDepth (outside strings), or npos.
std::size_t JsonDepthExceededAt(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// J::parse(text) with the depth limit: a deeper text throws J::parse_error, or gives a discarded value
// when exceptions are off, as malformed text does.
template <class J = nlohmann::ordered_json>
J ParseJson(std::string_view text, bool allowExceptions = true) {
    if (std::size_t at = JsonDepthExceededAt(text); at != std::string_view::npos) {
        if (!allowExceptions) return J(J::value_t::discarded);
        throw J::parse_error::create(
            101, at + 1, "syntax error: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
    }
    return J::parse(text, nullptr, allowExceptions);
}

}  // namespace common
