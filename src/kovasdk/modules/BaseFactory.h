#pragma once
// Base of the module factories: turns a configuration entry into an agent object by class name,
// "KovaSDK.Modules.<module>.<name>Agent, <AssemblyDefinition>", looked up in the type registry.
// Errors (all reach the caller; nothing is caught or retried):
//   no name: foundation::ArgumentMissingError; unknown class, no constructor, no "Instance":
//   foundation::InvalidOperationError; constructor failing: foundation::CreationError around its error;
//   shared instance failing: CreationError around InitializationError around its error;
//   wrong base: foundation::InvalidCastError "<type> is not a <base>".
// Runs on the caller's thread; logs on the engine log.
#include <memory>
#include <optional>
#include <string>

#include "common/Error.h"
#include "engine/Log.h"
#include "kovasdk/config/ModuleConfig.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules {

class BaseFactory {
protected:
    using Agent = KovaSDK::Config::ModuleConfig::Agent;
    using AgentList = KovaSDK::Config::ModuleConfig::AgentList;
    using Module = KovaSDK::Config::ModuleConfig::Module;
    using Object = std::shared_ptr<platform::hotupdate::Reflectable>;

    // A new object of the entry's class.
    static Object GetInstanceByName(const std::string& moduleName, const Agent& agent);
    // The shared instance of the entry's class (not tested for absence).
    static Object GetSingletonInstanceByName(const std::string& moduleName, const Agent& agent);

    // The entry's object as Base (baseName: the base's full name, for the error); null stays null.
    template <class Base>
    static std::shared_ptr<Base> As(const Object& object, const std::string& moduleName, const Agent& agent,
                                    const char* baseName) {
        if (!object) return nullptr;
        auto typed = std::dynamic_pointer_cast<Base>(object);
        if (!typed) {
            std::string type = TextForm(*object);
            if (type.empty()) type = ClassName(moduleName, agent.Name.value_or(""));
            throw foundation::InvalidCastError(type + " is not a " + baseName);
        }
        return typed;
    }

    enum class Creation { NewObject, SharedInstance };

    // The single-agent GetInstance: the first entry of the module's list, or null with the module's
    // warning when the list is empty. what: "billing", "customer service", ...
    template <class Base>
    static std::shared_ptr<Base> FirstAgent(const std::string& moduleName, AgentList Module::*list,
                                            const std::string& what, Creation creation, const char* baseName) {
        const Module module = KovaSDK::Config::ModuleConfig::LoadOrThrow();
        const auto& entries = KovaSDK::Config::ModuleConfig::ListOrThrow(module.*list, moduleName);
        if (entries.empty()) {
            engine::Log::Warning("could not init " + what + " agent, probably no agent is enabled.");
            return nullptr;
        }
        const Agent& entry = KovaSDK::Config::ModuleConfig::EntryOrThrow(entries, 0, moduleName);
        engine::Log::Info("found the first " + what + " agent: " + entry.Name.value_or("") + ", init it now.");
        Object object = creation == Creation::NewObject ? GetInstanceByName(moduleName, entry)
                                                        : GetSingletonInstanceByName(moduleName, entry);
        return As<Base>(object, moduleName, entry, baseName);
    }

    // ToString(), or the registered type's name when that is empty.
    static std::string TextForm(const platform::hotupdate::Reflectable& object);

    // "KovaSDK.Modules.<module>.<name>Agent".
    static std::string ClassName(const std::string& moduleName, const std::string& agentName);

private:
    static std::string GetModuleAgentName(const std::string& moduleName, const std::optional<std::string>& agentName);
    static std::shared_ptr<const platform::hotupdate::TypeInfo> FindClass(const std::string& moduleName,
                                                                          const Agent& agent,
                                                                          std::string& qualifiedName);
};

}  // namespace KovaSDK::Modules
