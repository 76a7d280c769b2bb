/*
 * Resolves a configuration entry to a registered type and takes an object from it, either newly
 * made or shared. Both ways go through FindClass, which builds and logs the class name and hands
 * the qualified form back for use in error messages. A missing name, class or means of creation
 * throws, whereas a null object is passed on to the caller.
 */
#include "kovasdk/modules/BaseFactory.h"

namespace KovaSDK::Modules {

std::string BaseFactory::TextForm(const platform::hotupdate::Reflectable& object) {
    std::string text = object.ToString();
    return text.empty() ? object.TypeName() : text;
}

std::string BaseFactory::ClassName(const std::string& moduleName, const std::string& agentName) {
    // "Analytics" and "ThinkingData" give "KovaSDK.Modules.Analytics.ThinkingDataAgent", which has
    // to match the full name the agent registers under.
    return "KovaSDK.Modules." + moduleName + "." + agentName + "Agent";
}

std::string BaseFactory::GetModuleAgentName(const std::string& moduleName,
                                            const std::optional<std::string>& agentName) {
    // Only an absent name is refused here. An empty one yields a name such as
    // "KovaSDK.Modules.Analytics.Agent" and is left for the lookup to settle.
    if (!agentName) throw foundation::ArgumentMissingError("could not find proper agent for current plaform");
    std::string name = ClassName(moduleName, *agentName);
    engine::Log::Info("GetModuleAgentName:" + name);
    return name;
}

std::shared_ptr<const platform::hotupdate::TypeInfo> BaseFactory::FindClass(const std::string& moduleName,
                                                                            const Agent& agent,
                                                                            std::string& qualifiedName) {
    qualifiedName = GetModuleAgentName(moduleName, agent.Name) + ", " + agent.AssemblyDefinition;
    auto type = platform::hotupdate::TypeRegistry::Instance().Find(qualifiedName);
    if (!type) throw foundation::InvalidOperationError("could not find proper agent by name " + qualifiedName);
    return type;
}

BaseFactory::Object BaseFactory::GetInstanceByName(const std::string& moduleName, const Agent& agent) {
    std::string qualifiedName;
    auto type = FindClass(moduleName, agent, qualifiedName);
    // A type built by SharedAgentType has no constructor, so asking for a new object of it ends
    // here with an error that names the class.
    if (!type->HasFactory())
        throw foundation::InvalidOperationError("could not find proper construction method for " + qualifiedName);
    Object object = type->CreateInstance();
    engine::Log::Info("GetInstanceByName:" + (object ? TextForm(*object) : std::string()));
    return object;
}

BaseFactory::Object BaseFactory::GetSingletonInstanceByName(const std::string& moduleName, const Agent& agent) {
    std::string qualifiedName;
    auto type = FindClass(moduleName, agent, qualifiedName);
    if (!type->HasProperty("Instance"))
        throw foundation::InvalidOperationError("could not find proper method for " + qualifiedName);
    // A property that yields no value becomes a null object, which is logged with no text and
    // returned; As then turns it into a null agent.
    Object object = type->GetProperty("Instance").value_or(nullptr);
    std::string text = object ? TextForm(*object) : std::string();
    if (object && text.empty()) text = type->FullName();
    engine::Log::Info("GetSingletonInstanceByName:" + text);
    return object;
}

}  // namespace KovaSDK::Modules
