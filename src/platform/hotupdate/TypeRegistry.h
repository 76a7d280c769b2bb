#pragma once
// Classes found by name: each type is registered under its full name ("Lantern.InitialSettings")
// within a code module ("GameMain", "Tessera"), with an optional public no-argument factory, static
// methods taking no arguments, and static properties (such as a shared "Instance").
//
// Lookups answer null ("none") for an unknown module, type, method or property; they never throw.
// Registered types are never removed, so a TypeInfo handed out stays valid. Thread-safe.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Error.h"

namespace platform::hotupdate {

// Base of objects that registered factories and static properties hand out.
class Reflectable {
public:
    virtual ~Reflectable() = default;
    // Text form: the full name of the registered type that created the object, unless overridden.
    virtual std::string ToString() const { return typeName_; }
    const std::string& TypeName() const { return typeName_; }

private:
    friend class TypeInfo;
    std::string typeName_;
};

using ObjectFactory = std::function<std::shared_ptr<Reflectable>()>;
using StaticMethod = std::function<void()>;
using StaticGetter = std::function<std::shared_ptr<Reflectable>()>;

// The description of one type before it is registered.
class TypeDefinition {
public:
    explicit TypeDefinition(std::string fullName) : fullName_(std::move(fullName)) {}

    // The public no-argument factory of T.
    template <class T>
    TypeDefinition& Constructor() {
        static_assert(std::is_base_of_v<Reflectable, T>, "registered classes derive from Reflectable");
        factory_ = [] { return std::static_pointer_cast<Reflectable>(std::make_shared<T>()); };
        return *this;
    }
    TypeDefinition& Factory(ObjectFactory factory) {
        factory_ = std::move(factory);
        return *this;
    }
    // A static method without arguments; whatever fn returns is ignored.
    template <class Fn>
    TypeDefinition& Method(std::string name, Fn fn) {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>)
            methods_.insert_or_assign(std::move(name), StaticMethod(std::move(fn)));
        else
            methods_.insert_or_assign(std::move(name), StaticMethod([fn = std::move(fn)]() mutable { (void)fn(); }));
        return *this;
    }
    TypeDefinition& Property(std::string name, StaticGetter getter) {
        properties_.insert_or_assign(std::move(name), std::move(getter));
        return *this;
    }

    const std::string& FullName() const { return fullName_; }

private:
    friend class TypeInfo;
    std::string fullName_;
    ObjectFactory factory_;
    std::map<std::string, StaticMethod, std::less<>> methods_;
    std::map<std::string, StaticGetter, std::less<>> properties_;
};

// One registered type.
class TypeInfo {
public:
    TypeInfo(std::string module, TypeDefinition definition);

    const std::string& FullName() const { return fullName_; }
    const std::string& ModuleName() const { return module_; }
    // "Full.Type.Name, ModuleName".
    std::string QualifiedName() const { return fullName_ + ", " + module_; }

    bool HasFactory() const { return static_cast<bool>(factory_); }
    // A new object from the no-argument factory; null when the type has none. An error raised by the
    // factory reaches the caller as a foundation::CreationError carrying that error.
    std::shared_ptr<Reflectable> CreateInstance() const;

    // The static method of that name, or null.
    const StaticMethod* FindMethod(std::string_view name) const;
    // Calls the static method; false when there is none. Errors of the method pass to the caller.
    bool Invoke(std::string_view name) const;

    bool HasProperty(std::string_view name) const;
    // Reads a static property; none when the type has no such property. An error raised while reading
    // it reaches the caller as a foundation::CreationError carrying that error.
    std::optional<std::shared_ptr<Reflectable>> GetProperty(std::string_view name) const;

    std::vector<std::string> MethodNames() const;
    std::vector<std::string> PropertyNames() const;

private:
    std::string module_;
    std::string fullName_;
    ObjectFactory factory_;
    std::map<std::string, StaticMethod, std::less<>> methods_;
    std::map<std::string, StaticGetter, std::less<>> properties_;
};

// T's one shared instance, made on first use (thread-safe). When T's constructor fails, that use and
// every later one fail with a foundation::InitializationError carrying the constructor's error, as a
// failed static initialiser would. Serves as the getter of an "Instance" property:
//   .Property("Instance", [] { return SharedInstance<Agent>(); })
template <class T>
std::shared_ptr<T> SharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<T>* instance = nullptr;  // never freed: it lives for the process
    static std::exception_ptr error;
    std::call_once(once, [] {
        try {
            instance = new std::shared_ptr<T>(std::make_shared<T>());
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) {
        throw foundation::InitializationError(
            "the shared instance could not be initialised: " + common::ExceptionText(error), error);
    }
    return *instance;
}

class TypeRegistry {
public:
    // The process's registry: the app's classes, the SDK's (module "Tessera") and those of loaded modules.
    static TypeRegistry& Instance();

    TypeRegistry() = default;
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Registers one type; throws foundation::InvalidOperationError when the module already has a type
    // of that name, or when a name is empty or holds a comma.
    std::shared_ptr<const TypeInfo> Register(const std::string& module, TypeDefinition definition);
    // Registers every type, or none of them when one cannot be registered (same errors as Register;
    // two definitions of one name in the list count as a conflict).
    std::vector<std::shared_ptr<const TypeInfo>> RegisterAll(const std::string& module, std::vector<TypeDefinition> definitions);

    // By "Full.Type.Name, ModuleName" (blanks around either part are ignored). A name without the
    // module part names no module and finds nothing.
    std::shared_ptr<const TypeInfo> Find(std::string_view qualifiedName) const;
    // By full name within one module.
    std::shared_ptr<const TypeInfo> Find(std::string_view module, std::string_view fullName) const;

    bool HasModule(std::string_view module) const;
    std::vector<std::string> Modules() const;
    std::vector<std::string> TypeNames(std::string_view module) const;

    // Splits "Type, Module" into its trimmed parts; none without a comma or with an empty part.
    static std::optional<std::pair<std::string, std::string>> SplitQualifiedName(std::string_view qualifiedName);

private:
    using ModuleTypes = std::map<std::string, std::shared_ptr<const TypeInfo>, std::less<>>;
    mutable std::shared_mutex mutex_;
    std::map<std::string, ModuleTypes, std::less<>> modules_;
};

}  // namespace platform::hotupdate
