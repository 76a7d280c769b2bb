#include "platform/hotupdate/TypeRegistry.h"

#include <set>

#include <fmt/format.h>

#include "common/Error.h"

namespace platform::hotupdate {
namespace {

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void CheckName(std::string_view what, std::string_view name) {
    if (name.empty()) throw foundation::InvalidOperationError(fmt::format("a {} name must not be empty", what));
    if (name.find(',') != std::string_view::npos || Trim(name).size() != name.size())
        throw foundation::InvalidOperationError(
            fmt::format("the {} name '{}' must not hold a comma or surrounding blanks", what, name));
}

}  // namespace

TypeInfo::TypeInfo(std::string module, TypeDefinition definition)
    : module_(std::move(module)),
      fullName_(std::move(definition.fullName_)),
      factory_(std::move(definition.factory_)),
      methods_(std::move(definition.methods_)),
      properties_(std::move(definition.properties_)) {}

std::shared_ptr<Reflectable> TypeInfo::CreateInstance() const {
    if (!factory_) return nullptr;
    std::shared_ptr<Reflectable> object;
    try {
        object = factory_();
    } catch (...) {
        auto inner = std::current_exception();
        throw foundation::CreationError(
            fmt::format("the constructor of '{}' raised an error: {}", QualifiedName(), common::ExceptionText(inner)), inner);
    }
    if (object && object->typeName_.empty()) object->typeName_ = fullName_;
    return object;
}

const StaticMethod* TypeInfo::FindMethod(std::string_view name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

bool TypeInfo::Invoke(std::string_view name) const {
    const StaticMethod* method = FindMethod(name);
    if (!method) return false;
    (*method)();
    return true;
}

bool TypeInfo::HasProperty(std::string_view name) const { return properties_.find(name) != properties_.end(); }

std::optional<std::shared_ptr<Reflectable>> TypeInfo::GetProperty(std::string_view name) const {
    auto it = properties_.find(name);
    if (it == properties_.end()) return std::nullopt;
    try {
        return it->second();
    } catch (...) {
        auto inner = std::current_exception();
        throw foundation::CreationError(
            fmt::format("reading '{}' of '{}' raised an error: {}", name, QualifiedName(), common::ExceptionText(inner)), inner);
    }
}

std::vector<std::string> TypeInfo::MethodNames() const {
    std::vector<std::string> names;
    for (const auto& [name, fn] : methods_) names.push_back(name);
    return names;
}

std::vector<std::string> TypeInfo::PropertyNames() const {
    std::vector<std::string> names;
    for (const auto& [name, fn] : properties_) names.push_back(name);
    return names;
}

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry* registry = new TypeRegistry();  // outlives every static that may look types up
    return *registry;
}

std::shared_ptr<const TypeInfo> TypeRegistry::Register(const std::string& module, TypeDefinition definition) {
    std::vector<TypeDefinition> one;
    one.push_back(std::move(definition));
    return RegisterAll(module, std::move(one)).front();
}

std::vector<std::shared_ptr<const TypeInfo>> TypeRegistry::RegisterAll(const std::string& module,
                                                                       std::vector<TypeDefinition> definitions) {
    CheckName("module", module);
    std::set<std::string, std::less<>> seen;
    for (const auto& d : definitions) {
        CheckName("type", d.FullName());
        if (!seen.insert(d.FullName()).second)
            throw foundation::InvalidOperationError(
                fmt::format("type '{}, {}' is defined twice", d.FullName(), module));
    }
    std::unique_lock lock(mutex_);
    auto found = modules_.find(module);
    if (found != modules_.end())
        for (const auto& d : definitions)
            if (found->second.count(d.FullName()))
                throw foundation::InvalidOperationError(
                    fmt::format("type '{}, {}' is already registered", d.FullName(), module));
    auto& types = modules_[module];
    std::vector<std::shared_ptr<const TypeInfo>> registered;
    registered.reserve(definitions.size());
    for (auto& d : definitions) {
        std::string name = d.FullName();
        auto info = std::make_shared<const TypeInfo>(module, std::move(d));
        types.emplace(std::move(name), info);
        registered.push_back(std::move(info));
    }
    return registered;
}

std::optional<std::pair<std::string, std::string>> TypeRegistry::SplitQualifiedName(std::string_view qualifiedName) {
    auto comma = qualifiedName.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto type = Trim(qualifiedName.substr(0, comma));
    auto module = Trim(qualifiedName.substr(comma + 1));
    if (type.empty() || module.empty()) return std::nullopt;
    return std::pair{std::string(type), std::string(module)};
}

std::shared_ptr<const TypeInfo> TypeRegistry::Find(std::string_view qualifiedName) const {
    auto parts = SplitQualifiedName(qualifiedName);
    if (!parts) return nullptr;
    return Find(parts->second, parts->first);
}

std::shared_ptr<const TypeInfo> TypeRegistry::Find(std::string_view module, std::string_view fullName) const {
    std::shared_lock lock(mutex_);
    auto m = modules_.find(module);
    if (m == modules_.end()) return nullptr;
    auto t = m->second.find(fullName);
    return t == m->second.end() ? nullptr : t->second;
}

bool TypeRegistry::HasModule(std::string_view module) const {
    std::shared_lock lock(mutex_);
    auto m = modules_.find(module);
    return m != modules_.end() && !m->second.empty();
}

std::vector<std::string> TypeRegistry::Modules() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, types] : modules_)
        if (!types.empty()) names.push_back(name);
    return names;
}

std::vector<std::string> TypeRegistry::TypeNames(std::string_view module) const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    auto m = modules_.find(module);
    if (m != modules_.end())
        for (const auto& [name, info] : m->second) names.push_back(name);
    return names;
}

}  // namespace platform::hotupdate
