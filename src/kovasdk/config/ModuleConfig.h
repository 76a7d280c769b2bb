#pragma once
// The SDK's module configuration: for each service module the list of enabled agents, in order of
// preference, read from the packaged text resource "ModuleConfigOverseasAndroid".
//   auto module = ModuleConfig::Load();          // none (and an error line) when the resource is missing
//   auto entry = ModuleConfig::GetAgent("Adjust");
// Reading: keys match exactly, then regardless of letter case; unknown keys are ignored; an absent key
// keeps the default (an empty list, no name, "Tessera", an empty params object); a JSON null list or
// entry is kept as none. Text that is not JSON, or a value of the wrong type, is an engine::SettingsError.
// Nothing is cached: every call reads the resource again. Any thread.
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Settings.h"

namespace KovaSDK::Config {

class ModuleConfig {
public:
    static constexpr const char* kDefaultFileName = "ModuleConfigOverseasAndroid";

    struct Agent {
        std::optional<std::string> Name;
        std::vector<std::string> Paths;
        std::string AssemblyDefinition = "Tessera";
        // The agent's own settings, passed through as JSON.
        nlohmann::ordered_json Params = nlohmann::ordered_json::object();
    };

    // None for a list given as JSON null; none inside for an entry given as JSON null.
    using AgentList = std::optional<std::vector<std::optional<Agent>>>;

    struct Module {
        AgentList Analytics = AgentList::value_type{};
        AgentList Attribution = AgentList::value_type{};
        AgentList Authentication = AgentList::value_type{};
        AgentList Billing = AgentList::value_type{};
        AgentList Mediation = AgentList::value_type{};
        AgentList Questionnaire = AgentList::value_type{};
        AgentList Share = AgentList::value_type{};
        AgentList Notification = AgentList::value_type{};
        AgentList CustomerService = AgentList::value_type{};
        AgentList RelationalChain = AgentList::value_type{};

        // The ten lists in declaration order, each with its JSON key.
        std::vector<std::pair<const char*, const AgentList*>> Lists() const;
    };

    // The document of resource configFileName (default "ModuleConfigOverseasAndroid"); none, with the
    // error line "Configuration file not found from Resource/<name> ", when it is missing.
    static std::optional<Module> Load(const std::optional<std::string>& configFileName = std::nullopt);

    // The first entry, across the lists in declaration order, whose name equals agentName exactly.
    // Throws foundation::InvalidDataError when there is none, foundation::NullReferenceError when the
    // resource is missing or a list or entry on the way is null.
    static Agent GetAgent(const std::string& agentName);

    // Load(), or foundation::NullReferenceError "<name> not loaded".
    static Module LoadOrThrow();
    // The entries of one list; foundation::NullReferenceError "<module> list is null" for a null list.
    static const std::vector<std::optional<Agent>>& ListOrThrow(const AgentList& list, const std::string& moduleName);
    // Entry index (0-based) of a list; foundation::NullReferenceError "<module> entry <index+1> is null".
    static const Agent& EntryOrThrow(const std::vector<std::optional<Agent>>& list, std::size_t index,
                                     const std::string& moduleName);

    // An agent's params read into its settings record T (written out as JSON text and read back with the
    // configuration's reading rules).
    template <class T>
    static T ReadParams(const Agent& agent) {
        return engine::SettingsFromText<T>(agent.Params.dump(), agent.Name.value_or("params"),
                                           {.ignoreKeyCase = true});
    }
};

// An entry is read by its JSON keys.
template <class C, class V>
    requires std::same_as<std::remove_const_t<C>, ModuleConfig::Agent>
void LanternSettingsFields(C& agent, V&& visit) {
    visit("name", agent.Name);
    visit("paths", agent.Paths);
    visit("AssemblyDefinition", agent.AssemblyDefinition);
    visit("params", agent.Params);
}
LANTERN_SETTINGS(ModuleConfig::Module, Analytics, Attribution, Authentication, Billing, Mediation, Questionnaire,
                 Share, Notification, CustomerService, RelationalChain)

}  // namespace KovaSDK::Config
