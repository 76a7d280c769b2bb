#pragma once
// What a code module compiles against: its descriptor, its registration function and the registrar
// through which it registers its types and scene builders. A module is a shared library linked
// against liblantern.so; one source file of it says
//
//   LANTERN_CODE_MODULE("GameMain")
//   void LanternRegisterModule(platform::hotupdate::ModuleRegistrar& module) {
//       module.Type("Lantern.InitialSettings").Method("SetInitials", &SetInitials);
//       module.Scene("Assets/_Project/Res/Scenes/Launcher.scene", &BuildLauncher);
//   }
//
// Registration is all or nothing: what the function staged is registered only when it returns
// normally; an error it raises leaves nothing registered.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/Scenes.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace platform::hotupdate {

// Layout version of ModuleDescriptor and of the registration call.
inline constexpr std::uint32_t kModuleAbiVersion = 1;
// The app library a module links against and the version of its interface, bumped on every change
// of liblantern.so's interface that a built module would notice.
inline constexpr const char* kAppLibraryName = "liblantern.so";
inline constexpr const char* kAppInterfaceVersion = "1";

// A marker function of liblantern.so: a module that links the app library sees the host's address.
void HostAnchor();

struct RequiredInterface {
    const char* library;
    const char* version;
};

struct ModuleDescriptor {
    std::uint32_t abiVersion;
    std::uint32_t size;  // sizeof(ModuleDescriptor) as the module was built
    const char* name;
    const RequiredInterface* interfaces;
    std::uint32_t interfaceCount;
    void (*hostAnchor)();
};

class ModuleRegistrar {
public:
    explicit ModuleRegistrar(std::string moduleName) : moduleName_(std::move(moduleName)) {}
    const std::string& ModuleName() const { return moduleName_; }

    // Stages a type of this module; returns its definition to fill in.
    TypeDefinition& Type(std::string fullName) {
        types_.emplace_back(std::move(fullName));
        return types_.back();
    }
    // Stages the builder of a scene the module provides.
    void Scene(std::string path, engine::Scenes::Builder builder) {
        scenes_.emplace_back(std::move(path), std::move(builder));
    }

    std::deque<TypeDefinition>& StagedTypes() { return types_; }
    std::vector<std::pair<std::string, engine::Scenes::Builder>>& StagedScenes() { return scenes_; }

private:
    std::string moduleName_;
    std::deque<TypeDefinition> types_;  // a deque: earlier definitions stay where they are
    std::vector<std::pair<std::string, engine::Scenes::Builder>> scenes_;
};

}  // namespace platform::hotupdate

#define LANTERN_MODULE_DESCRIPTOR_FUNCTION "lantern_module_descriptor"
#define LANTERN_MODULE_REGISTER_FUNCTION "lantern_module_register"

using LanternModuleDescriptorFn = const platform::hotupdate::ModuleDescriptor* (*)();
using LanternModuleRegisterFn = void (*)(platform::hotupdate::ModuleRegistrar*);

// Defines the module's descriptor and exported registration function; the module then defines
// LanternRegisterModule. The module declares that it needs the app library's interface.
#define LANTERN_CODE_MODULE(moduleName)                                                                    \
    static void LanternRegisterModule(::platform::hotupdate::ModuleRegistrar& module);                     \
    extern "C" __attribute__((visibility("default"))) const ::platform::hotupdate::ModuleDescriptor*       \
    lantern_module_descriptor() {                                                                          \
        static const ::platform::hotupdate::RequiredInterface interfaces[] = {                             \
            {::platform::hotupdate::kAppLibraryName, ::platform::hotupdate::kAppInterfaceVersion}};        \
        static const ::platform::hotupdate::ModuleDescriptor descriptor{                                   \
            ::platform::hotupdate::kModuleAbiVersion, sizeof(::platform::hotupdate::ModuleDescriptor),     \
            moduleName, interfaces, 1, &::platform::hotupdate::HostAnchor};                                \
        return &descriptor;                                                                                \
    }                                                                                                      \
    extern "C" __attribute__((visibility("default"))) void lantern_module_register(                        \
        ::platform::hotupdate::ModuleRegistrar* registrar) {                                               \
        LanternRegisterModule(*registrar);                                                                 \
    }
