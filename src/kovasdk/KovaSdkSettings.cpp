#include "kovasdk/KovaSdkSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace KovaSDK {
namespace {

void ApplyEnvironment(const char* key, std::string& value) {
    const char* env = std::getenv((std::string("LANTERN_") + key).c_str());
    if (env && *env) value = env;
}

void RequireValue(const char* key, const std::string& value) {
    if (value.empty()) throw KovaSdkSettingsError(std::string("SDK settings missing: ") + key);
}

void RequireHttps(const char* key, std::string& value, const std::string& fallback) {
    if (value.empty()) value = fallback;
    if (!IsHttpsAddress(value)) throw KovaSdkSettingsError(std::string("SDK settings: ") + key + " must be an https address");
}

}  // namespace

bool IsHttpsAddress(const std::string& address) {
    static constexpr std::string_view kScheme = "https://";
    if (address.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return false;
    char first = address[kScheme.size()];
    return first != '/' && first != '?' && first != '#' && !std::isspace(static_cast<unsigned char>(first));
}

KovaSdkSettings KovaSdkSettings::Load() {
    const KovaSdkSettings defaults;
    KovaSdkSettings settings;
    try {
        if (auto loaded = engine::TryLoadSettings<KovaSdkSettings>(kAssetName)) settings = std::move(*loaded);
    } catch (const engine::SettingsError& e) {
        throw KovaSdkSettingsError(std::string(kAssetName) + ": " + e.what());
    }
    ApplyEnvironment("KOVA_APP_ID", settings.KOVA_APP_ID);
    ApplyEnvironment("KOVA_APP_KEY", settings.KOVA_APP_KEY);
    ApplyEnvironment("KOVA_API_URL", settings.KOVA_API_URL);
    ApplyEnvironment("KOVA_USER_PROTOCOL_URL", settings.KOVA_USER_PROTOCOL_URL);
    ApplyEnvironment("KOVA_PRIVACY_PROTOCOL_URL", settings.KOVA_PRIVACY_PROTOCOL_URL);
    RequireValue("KOVA_APP_ID", settings.KOVA_APP_ID);
    RequireValue("KOVA_APP_KEY", settings.KOVA_APP_KEY);
    RequireHttps("KOVA_API_URL", settings.KOVA_API_URL, defaults.KOVA_API_URL);
    RequireHttps("KOVA_USER_PROTOCOL_URL", settings.KOVA_USER_PROTOCOL_URL, defaults.KOVA_USER_PROTOCOL_URL);
    RequireHttps("KOVA_PRIVACY_PROTOCOL_URL", settings.KOVA_PRIVACY_PROTOCOL_URL, defaults.KOVA_PRIVACY_PROTOCOL_URL);
    return settings;
}

}  // namespace KovaSDK
