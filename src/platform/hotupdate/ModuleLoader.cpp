#include "platform/hotupdate/ModuleLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "common/Digest.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SafeName.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleApi.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace platform::hotupdate {

void HostAnchor() {}

namespace {

namespace fs = std::filesystem;

struct Image {
    std::string sha256;
    std::string source;  // "memory" or a path
    int fd = -1;         // memory file, kept open for the life of the process
    void* handle = nullptr;
    std::vector<std::string> needed;
    std::vector<std::string> undefinedSymbols;
    bool fromBytes = false;
    std::shared_ptr<const LoadedModule> module;  // set once registered
};

struct State {
    std::recursive_mutex mutex;  // a registration function may itself load a module
    std::vector<std::unique_ptr<Image>> images;
    std::optional<std::vector<std::string>> searchPaths;
};

State& Modules() {
    static auto* state = new State();  // images are never unloaded
    return *state;
}

std::string Sha256(std::span<const std::byte> bytes) {
    return common::Sha256::OfBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

bool ValidModuleName(std::string_view name) {
    return common::IsSafeName(name, {.maxLength = 128, .portableOnly = true, .leadingDot = true});
}

Image* ByDigest(const std::string& sha256) {
    for (auto& image : Modules().images)
        if (image->sha256 == sha256) return image.get();
    return nullptr;
}

// Symbols the image takes from app libraries must be covered by registered metadata.
void CheckImports(const std::vector<std::string>& needed, const std::vector<std::string>& undefinedSymbols) {
    for (const AppLibrary* library : AppLibraries()) {
        std::vector<std::string> imported;
        for (const auto& s : undefinedSymbols)
            if (library->Defines(s)) imported.push_back(s);
        bool links = std::find(needed.begin(), needed.end(), library->name) != needed.end();
        if (!links && imported.empty()) continue;
        auto uncoveredList = UncoveredSymbols(library->name, imported);
        if (!uncoveredList)
            throw ModuleLoadError(fmt::format(
                "the code module needs the interface metadata of {} (interface version '{}'), which is not registered; "
                "register the metadata payloads before loading code modules",
                library->name, library->interfaceVersion));
        std::size_t uncovered = uncoveredList->size();
        std::string first = uncovered ? uncoveredList->front() : std::string();
        if (uncovered)
            throw ModuleLoadError(fmt::format(
                "the code module uses {} symbols of {} that the registered interface metadata does not cover, first '{}'",
                uncovered, library->name, first));
    }
}

std::shared_ptr<const LoadedModule> Register(Image& image) {
    dlerror();
    auto describe = reinterpret_cast<LanternModuleDescriptorFn>(dlsym(image.handle, LANTERN_MODULE_DESCRIPTOR_FUNCTION));
    auto registerFn = reinterpret_cast<LanternModuleRegisterFn>(dlsym(image.handle, LANTERN_MODULE_REGISTER_FUNCTION));
    if (!registerFn)
        throw ModuleLoadError("the code module has no registration function '" LANTERN_MODULE_REGISTER_FUNCTION "'");
    if (!describe)
        throw ModuleLoadError("the code module has no descriptor function '" LANTERN_MODULE_DESCRIPTOR_FUNCTION "'");
    const ModuleDescriptor* descriptor = nullptr;
    try {
        descriptor = describe();
    } catch (const std::exception& e) {
        throw ModuleLoadError(std::string("the code module's descriptor function raised an error: ") + e.what());
    }
    if (!descriptor) throw ModuleLoadError("the code module's descriptor function returned no descriptor");
    if (descriptor->abiVersion != kModuleAbiVersion || descriptor->size != sizeof(ModuleDescriptor))
        throw ModuleLoadError(fmt::format("the code module uses module interface {} (descriptor of {} bytes); this app loads interface {} ({} bytes)",
                                          descriptor->abiVersion, descriptor->size, kModuleAbiVersion, sizeof(ModuleDescriptor)));
    std::string name = descriptor->name ? descriptor->name : "";
    if (!ValidModuleName(name))
        throw ModuleLoadError(fmt::format("the code module's name '{}' is not a valid module name", name));
    if (descriptor->hostAnchor != &HostAnchor)
        throw ModuleLoadError(fmt::format(
            "code module '{}' carries its own copy of the app library; it must link {}", name, kAppLibraryName));

    auto& state = Modules();
    for (const auto& other : state.images)
        if (other.get() != &image && other->module && other->module->name == name)
            throw ModuleLoadError(fmt::format(
                "code module '{}' is already loaded from other bytes ({}); a loaded module cannot be replaced", name, other->source));
    if (TypeRegistry::Instance().HasModule(name))
        throw ModuleLoadError(fmt::format("the module name '{}' is taken by classes the app registered itself", name));

    for (std::uint32_t i = 0; i < descriptor->interfaceCount; ++i) {
        const RequiredInterface& wanted = descriptor->interfaces[i];
        std::string library = wanted.library ? wanted.library : "";
        std::string version = wanted.version ? wanted.version : "";
        const AppLibrary* app = FindAppLibrary(library);
        if (!app)
            throw ModuleLoadError(fmt::format("code module '{}' needs the app library '{}', which this app does not have", name, library));
        if (version != app->interfaceVersion)
            throw ModuleLoadError(fmt::format("code module '{}' was built against interface version '{}' of {}; this app has '{}'",
                                              name, version, library, app->interfaceVersion));
        if (image.fromBytes && !IsMetadataRegistered(library))
            throw ModuleLoadError(fmt::format(
                "code module '{}' needs the interface metadata of {} (interface version '{}'), which is not registered; "
                "register the metadata payloads before loading code modules",
                name, library, version));
    }

    ModuleRegistrar registrar(name);
    try {
        registerFn(&registrar);
    } catch (...) {
        auto inner = std::current_exception();
        throw ModuleRegistrationError(fmt::format("the registration function of code module '{}' raised an error: {}",
                                                  name, common::ExceptionText(inner)),
                                      inner);
    }

    std::set<std::string> scenePaths;
    for (const auto& [path, builder] : registrar.StagedScenes()) {
        if (path.empty() || !builder)
            throw ModuleLoadError(fmt::format("code module '{}' registers a scene without a path or builder", name));
        if (!scenePaths.insert(path).second || engine::Scenes::HasBuilder(path))
            throw ModuleLoadError(fmt::format("code module '{}' provides the scene '{}', which already has a builder", name, path));
    }
    auto module = std::make_shared<LoadedModule>();
    module->name = name;
    module->sha256 = image.sha256;
    module->source = image.source;
    std::vector<TypeDefinition> types;
    for (auto& t : registrar.StagedTypes()) {
        module->types.push_back(t.FullName());
        types.push_back(std::move(t));
    }
    try {
        TypeRegistry::Instance().RegisterAll(name, std::move(types));
    } catch (const foundation::InvalidOperationError& e) {
        throw ModuleLoadError(fmt::format("code module '{}' cannot be registered: {}", name, e.what()));
    }
    for (auto& [path, builder] : registrar.StagedScenes()) {
        engine::Scenes::RegisterBuilder(path, std::move(builder));
        module->scenes.push_back(path);
    }
    image.module = module;
    engine::Log::Info(fmt::format("code module '{}' loaded from {}: {} types, {} scenes", name, image.source,
                                  module->types.size(), module->scenes.size()));
    return module;
}

void WriteAll(int fd, std::span<const std::byte> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ModuleLoadError(std::string("could not write the code module to memory: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::shared_ptr<const LoadedModule> ModuleLoader::LoadFromBytes(std::span<const std::byte> bytes) {
    if (bytes.empty()) throw ModuleFormatError("the code module is empty");
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    std::string sha256 = Sha256(bytes);
    if (Image* known = ByDigest(sha256)) {
        if (known->module) return known->module;
        CheckImports(known->needed, known->undefinedSymbols);
        return Register(*known);
    }

    ElfImage elf = InspectElf(bytes);
    CheckImports(elf.needed, elf.undefinedSymbols);

    int fd = memfd_create("lantern-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) throw ModuleLoadError(std::string("could not create a memory file for the code module: ") + std::strerror(errno));
    void* handle = nullptr;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        WriteAll(fd, bytes);
        // Sealed: the image cannot change under the loaded module.
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw ModuleLoadError("the code module could not be opened: " + DlError());
    } catch (...) {
        close(fd);  // nothing was loaded from this file, so its number may be reused safely
        throw;
    }
    auto image = std::make_unique<Image>();
    image->sha256 = sha256;
    image->source = "memory";
    image->fd = fd;
    image->handle = handle;
    image->needed = std::move(elf.needed);
    image->undefinedSymbols = std::move(elf.undefinedSymbols);
    image->fromBytes = true;
    state.images.push_back(std::move(image));
    return Register(*state.images.back());
}

std::vector<std::string> ModuleLoader::SearchPaths() {
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    if (state.searchPaths) return *state.searchPaths;
    std::vector<std::string> paths;
    if (const AppLibrary* app = FindAppLibrary(kAppLibraryName)) {
        fs::path dir = fs::path(app->path).parent_path();
        paths.push_back((dir / "modules").string());
        paths.push_back(dir.string());
    }
    return paths;
}

void ModuleLoader::SetSearchPaths(std::vector<std::string> paths) {
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    state.searchPaths = std::move(paths);
}

std::shared_ptr<const LoadedModule> ModuleLoader::LoadByName(const std::string& name) {
    if (!ValidModuleName(name)) throw ModuleLoadError(fmt::format("'{}' is not a valid code module name", name));
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    std::vector<std::string> searched = SearchPaths();
    fs::path found;
    for (const auto& dir : searched) {
        for (const auto& file : {"lib" + name + ".so", name + ".so"}) {
            std::error_code ec;
            fs::path candidate = fs::path(dir) / file;
            if (fs::is_regular_file(candidate, ec)) {
                found = candidate;
                break;
            }
        }
        if (!found.empty()) break;
    }
    if (found.empty())
        throw ModuleLoadError(fmt::format("no code module named '{}' is shipped with the app (looked in: {})", name,
                                          fmt::join(searched, ", ")));
    std::string raw;
    try {
        raw = common::ReadWholeFile(found.string());
    } catch (const common::IoError& e) {
        throw ModuleLoadError("could not read the code module " + found.string() + ": " + e.what());
    }
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(raw.data()), raw.size());
    if (bytes.empty()) throw ModuleFormatError("the code module " + found.string() + " is empty");
    std::string sha256 = Sha256(bytes);
    if (Image* known = ByDigest(sha256)) {
        if (known->module) return known->module;
        return Register(*known);
    }
    ElfImage elf = InspectElf(bytes);
    void* handle = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw ModuleLoadError("the code module could not be opened: " + DlError());
    auto image = std::make_unique<Image>();
    image->sha256 = sha256;
    image->source = found.string();
    image->handle = handle;
    image->needed = std::move(elf.needed);
    image->undefinedSymbols = std::move(elf.undefinedSymbols);
    state.images.push_back(std::move(image));
    return Register(*state.images.back());
}

std::shared_ptr<const LoadedModule> ModuleLoader::Find(const std::string& name) {
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    for (const auto& image : state.images)
        if (image->module && image->module->name == name) return image->module;
    return nullptr;
}

std::vector<std::shared_ptr<const LoadedModule>> ModuleLoader::Loaded() {
    auto& state = Modules();
    std::lock_guard lock(state.mutex);
    std::vector<std::shared_ptr<const LoadedModule>> list;
    for (const auto& image : state.images)
        if (image->module) list.push_back(image->module);
    return list;
}

}  // namespace platform::hotupdate
