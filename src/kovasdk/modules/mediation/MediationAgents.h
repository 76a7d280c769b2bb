#pragma once
#include <cstdint>

namespace KovaSDK::Enums {

// Nothing reads it; part of the public surface.
enum class MediationAgents : std::int32_t { AppLovinMax = 0, OceanEngine = 1 };

}  // namespace KovaSDK::Enums
