#include "kovasdk/core/SDKConfig.h"

#include <cstdlib>

namespace KovaSDK::Core::Runtime::Config {
namespace {

struct Thinking {
    std::string appId;
    std::string url;
};

std::string Pick(const std::optional<std::string>& fromAsset, const char* variable, const char* fallback) {
    if (fromAsset && !fromAsset->empty()) return *fromAsset;
    if (const char* env = std::getenv(variable); env && *env) return env;
    return fallback;
}

const Thinking& Values() {
    static const Thinking values = [] {
        auto asset = engine::TryLoadSettings<KovaSdkSettings>("KovaSdkSettings").value_or(KovaSdkSettings{});
        return Thinking{Pick(asset.THINKING_APPID, "LANTERN_THINKING_APPID", SDKConfig::kDefaultThinkingAppId),
                        Pick(asset.THINKING_URL, "LANTERN_THINKING_URL", SDKConfig::kDefaultThinkingUrl)};
    }();
    return values;
}

}  // namespace

const std::string& SDKConfig::THINKING_APPID() { return Values().appId; }
const std::string& SDKConfig::THINKING_URL() { return Values().url; }

}  // namespace KovaSDK::Core::Runtime::Config
