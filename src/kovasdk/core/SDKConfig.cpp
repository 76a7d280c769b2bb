#include "kovasdk/core/SDKConfig.h"

#include <cstdlib>
#include <mutex>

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

struct Loaded {
    std::mutex mutex;
    std::optional<Thinking> values;
};
Loaded& State() {
    static auto* state = new Loaded;
    return *state;
}

Thinking Values() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.values) {
        auto asset = engine::TryLoadSettings<KovaSdkSettings>("KovaSdkSettings").value_or(KovaSdkSettings{});
        state.values = Thinking{Pick(asset.THINKING_APPID, "LANTERN_THINKING_APPID", SDKConfig::kDefaultThinkingAppId),
                                Pick(asset.THINKING_URL, "LANTERN_THINKING_URL", SDKConfig::kDefaultThinkingUrl)};
    }
    return *state.values;
}

}  // namespace

std::string SDKConfig::THINKING_APPID() { return Values().appId; }
std::string SDKConfig::THINKING_URL() { return Values().url; }

void SDKConfig::ReloadThinkingForTesting() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.values.reset();
}

}  // namespace KovaSDK::Core::Runtime::Config
