#pragma once
#include <cstdint>

namespace KovaSDK::Enums {

// Nothing reads it; part of the public surface.
enum class BillingAgents : std::int32_t { Apple = 0, Google = 1, WeChat = 2, Ali = 3, WeChatVirtual = 4 };

}  // namespace KovaSDK::Enums
