#pragma once
// <regex> without g++ 12's false -Wmaybe-uninitialized warnings from its internals (optimized sanitizer builds).
// Include it before <regex> or <httplib.h>: the warnings are issued inside the standard header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
