#pragma once
// Small type traits shared by the serialisers.
#include <optional>
#include <type_traits>

namespace common {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace common
