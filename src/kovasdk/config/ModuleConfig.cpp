#include "kovasdk/config/ModuleConfig.h"

#include "common/Error.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"

namespace KovaSDK::Config {

std::vector<std::pair<const char*, const ModuleConfig::AgentList*>> ModuleConfig::Module::Lists() const {
    return {{"Analytics", &Analytics},         {"Attribution", &Attribution},   {"Authentication", &Authentication},
            {"Billing", &Billing},             {"Mediation", &Mediation},       {"Questionnaire", &Questionnaire},
            {"Share", &Share},                 {"Notification", &Notification}, {"CustomerService", &CustomerService},
            {"RelationalChain", &RelationalChain}};
}

std::optional<ModuleConfig::Module> ModuleConfig::Load(const std::optional<std::string>& configFileName) {
    const std::string name = configFileName.value_or(kDefaultFileName);
    auto text = engine::PackagedResources::LoadText(name);
    if (!text) {
        engine::Log::Error("Configuration file not found from Resource/" + name + " ");
        return std::nullopt;
    }
    return engine::SettingsFromText<Module>(*text, name, {.ignoreKeyCase = true});
}

ModuleConfig::Module ModuleConfig::LoadOrThrow() {
    auto module = Load();
    if (!module) throw foundation::NullReferenceError(std::string(kDefaultFileName) + " not loaded");
    return std::move(*module);
}

const std::vector<std::optional<ModuleConfig::Agent>>& ModuleConfig::ListOrThrow(const AgentList& list,
                                                                                 const std::string& moduleName) {
    if (!list) throw foundation::NullReferenceError(moduleName + " list is null");
    return *list;
}

const ModuleConfig::Agent& ModuleConfig::EntryOrThrow(const std::vector<std::optional<Agent>>& list, std::size_t index,
                                                      const std::string& moduleName) {
    const auto& entry = list.at(index);
    if (!entry) throw foundation::NullReferenceError(moduleName + " entry " + std::to_string(index + 1) + " is null");
    return *entry;
}

ModuleConfig::Agent ModuleConfig::GetAgent(const std::string& agentName) {
    const Module module = LoadOrThrow();
    for (const auto& [key, list] : module.Lists()) {
        const auto& entries = ListOrThrow(*list, key);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Agent& entry = EntryOrThrow(entries, i, key);
            if (entry.Name && *entry.Name == agentName) return entry;
        }
    }
    throw foundation::InvalidDataError("could not found enabled agent config by name " + agentName);
}

}  // namespace KovaSDK::Config
