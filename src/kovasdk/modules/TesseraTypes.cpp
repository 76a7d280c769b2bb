/*
 * Adds a type definition to the registry as a side effect of constructing an object.
 */
#include "kovasdk/modules/TesseraTypes.h"

#include "common/Error.h"
#include "engine/Log.h"

namespace KovaSDK::Modules {

TesseraType::TesseraType(platform::hotupdate::TypeDefinition definition) {
    // Copied before the definition is moved away, because the catch block still needs the name.
    const std::string name = definition.FullName();
    // Static objects run this while the library loads, where an escaping exception would terminate
    // the process.
    try {
        platform::hotupdate::TypeRegistry::Instance().Register(kTesseraModule, std::move(definition));
    } catch (const std::exception& error) {
        engine::Log::Error("could not register " + name + " in " + kTesseraModule + ": " + error.what());
    }
}

}  // namespace KovaSDK::Modules
