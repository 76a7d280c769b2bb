#pragma once
// The SDK's agent classes are found by name in code module "Tessera". Each agent's source registers its
// class when the library loads:
//   static const KovaSDK::Modules::TesseraType kType(
//       KovaSDK::Modules::SharedAgentType<AdjustAgent>("KovaSDK.Modules.Attribution.AdjustAgent"));
// A registration that conflicts with a type already there is written to the engine log as an error.
#include <memory>
#include <string>

#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules {

inline constexpr const char* kTesseraModule = "Tessera";

class TesseraType {
public:
    explicit TesseraType(platform::hotupdate::TypeDefinition definition);
};

// A class made as a new object by its factory: a public no-argument constructor.
template <class T>
platform::hotupdate::TypeDefinition NewAgentType(std::string fullName) {
    return std::move(platform::hotupdate::TypeDefinition(std::move(fullName)).template Constructor<T>());
}

// A class with one shared instance, made on first use: a static "Instance" property and no constructor.
template <class T>
platform::hotupdate::TypeDefinition SharedAgentType(std::string fullName) {
    return std::move(platform::hotupdate::TypeDefinition(std::move(fullName)).Property("Instance", [] {
        return std::static_pointer_cast<platform::hotupdate::Reflectable>(platform::hotupdate::SharedInstance<T>());
    }));
}

}  // namespace KovaSDK::Modules
