#include "platform/analytics/AnalyticsSettings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "common/Error.h"

namespace platform::analytics {
namespace {

struct Cache {
    std::mutex mutex;
    std::optional<AnalyticsSettings> current;
};

Cache& C() {
    static Cache* cache = new Cache();
    return *cache;
}

std::optional<std::string> Env(const std::string& key) {
    std::string name = "LANTERN_";
    for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

AnalyticsSettings AnalyticsSettings::Load() {
    AnalyticsSettings settings;
    try {
        if (auto loaded = engine::TryLoadSettings<AnalyticsSettings>(kAssetName)) settings = std::move(*loaded);
    } catch (const engine::SettingsError& e) {
        throw common::InvalidDataError(std::string(kAssetName) + ": " + e.what() +
                                       (e.Key().empty() ? "" : " (key " + e.Key() + ")"));
    }
    if (auto v = Env("adjust_url")) settings.adjust_url = *v;
    if (auto v = Env("gravity_url")) settings.gravity_url = *v;
    if (auto v = Env("ntp_server")) settings.ntp_server = *v;
    if (auto v = Env("ntp_timeout_ms")) {
        int parsed = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), parsed);
        if (ec != std::errc() || end != v->data() + v->size() || parsed < 0)
            throw common::InvalidDataError("LANTERN_NTP_TIMEOUT_MS is not a number of milliseconds: \"" + *v + "\"");
        settings.ntp_timeout_ms = parsed;
    }
    return settings;
}

AnalyticsSettings AnalyticsSettings::Current() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    if (!c.current) c.current = Load();
    return *c.current;
}

void AnalyticsSettings::Reload() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    c.current.reset();
}

void AnalyticsSettings::Set(AnalyticsSettings settings) {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    c.current = std::move(settings);
}

std::optional<std::string> AnalyticsReceiverOverride() {
    const char* value = std::getenv("LANTERN_ANALYTICS_RECEIVER");
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

}  // namespace platform::analytics
