#pragma once
// The launcher's step events, sent as guide steps through the SDK facade.
#include <cstdint>

enum class LocalBiEvent : std::int32_t {
    None = 0,
    SDKInited = 10010,
    ResCheckStart = 10020,
    ResDownloadStart = 10030,
    ResDownloadEnd = 10040,
    HybridDllsLoaded = 10050,
};
