// The SDK's module configuration text, read as the SDK reads it (keys in any case), then walked as an agent
// look-up walks it and each agent's params read into the records of the agents that have them. Refusals are
// named errors; a configuration that reads writes a form that reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "engine/Settings.h"
#include "kovasdk/config/ModuleConfig.h"
#include "kovasdk/modules/analytics/ThinkingDataAgent.h"
#include "kovasdk/modules/attribution/AdjustAgent.h"
#include "kovasdk/modules/attribution/GravityEngineAgent.h"

using KovaSDK::Config::ModuleConfig;

namespace {

template <class T>
void ReadParamsAs(const ModuleConfig::Agent& agent) {
    try {
        (void)ModuleConfig::ReadParams<T>(agent);
    } catch (const engine::SettingsError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ModuleConfig::Module module;
    try {
        module = engine::SettingsFromText<ModuleConfig::Module>(text, ModuleConfig::kDefaultFileName,
                                                                {.ignoreKeyCase = true});
    } catch (const engine::SettingsError&) {
        return 0;
    }
    for (const auto& [key, list] : module.Lists()) {
        try {
            const auto& entries = ModuleConfig::ListOrThrow(*list, key);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const auto& agent = ModuleConfig::EntryOrThrow(entries, i, key);
                ReadParamsAs<KovaSDK::Modules::Analytics::ThinkingDataAgent::Config>(agent);
                ReadParamsAs<KovaSDK::Modules::Attribution::AdjustAgent::Config>(agent);
                ReadParamsAs<KovaSDK::Modules::Attribution::GravityEngineAgent::Config>(agent);
            }
        } catch (const foundation::NullReferenceError&) {
        }
    }
    const auto form = engine::SettingsToJson(module);
    ModuleConfig::Module back;
    try {
        back = engine::SettingsFromJson<ModuleConfig::Module>(form, "written");
    } catch (const common::Error& e) {
        fuzzcheck::Broken("written configuration is refused", std::string(e.what()) + "\n" + form.dump());
    }
    if (engine::SettingsToJson(back) != form) fuzzcheck::Broken("configuration does not read back equal", form.dump());
    return 0;
}
