/*
 * Resolves attribution agents from the configuration, either the first entry alone or every entry
 * in list order. Both routes ask for shared instances, so fetching agents again is not meant to
 * start their clients a second time.
 */
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"

namespace KovaSDK::Modules::Attribution {

std::shared_ptr<KovaSDK::Modules::Attribution::BaseAttributionAgent> AttributionAgentFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::Attribution::BaseAttributionAgent>(
        "Attribution", &Module::Attribution, "attribution", Creation::SharedInstance,
        "KovaSDK.Modules.Attribution.BaseAttributionAgent");
}

std::vector<std::shared_ptr<KovaSDK::Modules::Attribution::BaseAttributionAgent>>
AttributionAgentFactory::GetInstances() {
    std::vector<std::shared_ptr<KovaSDK::Modules::Attribution::BaseAttributionAgent>> agents;
    // Kept as a local for the whole loop, because entries may refer into its Attribution list.
    const Module module = KovaSDK::Config::ModuleConfig::LoadOrThrow();
    const auto& entries = KovaSDK::Config::ModuleConfig::ListOrThrow(module.Attribution, "Attribution");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Agent& entry = KovaSDK::Config::ModuleConfig::EntryOrThrow(entries, i, "Attribution");
        // Logged before the lookup, so the entry's name is on record even if creating its agent
        // then throws. In that case the caller gets no partial list.
        engine::Log::Info("found attribution agent: " + entry.Name.value_or("") + ", init it now.");
        agents.push_back(As<KovaSDK::Modules::Attribution::BaseAttributionAgent>(
            GetSingletonInstanceByName("Attribution", entry), "Attribution", entry,
            "KovaSDK.Modules.Attribution.BaseAttributionAgent"));
    }
    return agents;
}

}  // namespace KovaSDK::Modules::Attribution
