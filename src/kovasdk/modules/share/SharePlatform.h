#pragma once
#include <cstdint>

namespace KovaSDK::Enums {

// Nothing reads it; part of the public surface.
enum class SharePlatform : std::int32_t { ShareView = 0, Facebook = 1, Twitter = 2, Line = 3, WeChat = 4 };

}  // namespace KovaSDK::Enums
