/*
 * Loads the module configuration on each call, then walks its mediation entries until one fits the
 * platform.
 */
#include "kovasdk/modules/mediation/MediationAgentFactory.h"

namespace KovaSDK::Modules::Mediation {

std::shared_ptr<BaseMediationAgent> MediationAgentFactory::GetInstance(const std::string& platform) {
    const Module module = KovaSDK::Config::ModuleConfig::LoadOrThrow();
    const auto& entries = KovaSDK::Config::ModuleConfig::ListOrThrow(module.Mediation, "Mediation");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Agent& entry = KovaSDK::Config::ModuleConfig::EntryOrThrow(entries, i, "Mediation");
        engine::Log::Info("found the first mediation agent: " + entry.Name.value_or("") + ", init it now.");
        // Created before the name is compared: with AppLovinMax ahead of AdMob in the list, asking
        // for AdMob creates both.
        Object agent = GetSingletonInstanceByName("Mediation", entry);
        // The name test is exact, and an entry without a name can be taken only by an empty
        // platform.
        if (platform.empty() || (entry.Name && *entry.Name == platform))
            return As<BaseMediationAgent>(agent, "Mediation", entry, "KovaSDK.Modules.Mediation.BaseMediationAgent");
    }
    engine::Log::Warning("could not init mediation agent, probably no agent is enabled.");
    return nullptr;
}

}  // namespace KovaSDK::Modules::Mediation
