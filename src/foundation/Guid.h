#pragma once
#include <string>

namespace foundation {

// A new random GUID: 32 lower-case hexadecimal digits in groups of 8-4-4-4-12 joined by "-".
std::string NewGuid();

}  // namespace foundation
