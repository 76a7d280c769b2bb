#include "platform/analytics/Internal.h"

#include <array>
#include <chrono>
#include <ctime>
#include <random>

#include <fmt/format.h>

#include "platform/analytics/AnalyticsClient.h"

namespace platform::analytics {

std::string NewGuid() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t hi = engine(), lo = engine();
    hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;  // variant 10
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff, hi & 0xffff, lo >> 48,
                       lo & 0xffffffffffffULL);
}

RecordClock RecordTimeAndZone() {
    auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(AnalyticsClient::TimeOffsetMillis());
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return {fmt::format("{}.{:03}", text, millis % 1000), static_cast<double>(local.tm_gmtoff) / 3600.0};
}

std::string RecordTime() { return RecordTimeAndZone().text; }

std::string JoinUrl(std::string base, const std::string& path) {
    if (base.empty()) return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

}  // namespace platform::analytics
