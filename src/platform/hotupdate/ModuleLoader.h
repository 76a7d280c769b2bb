#pragma once
// Loads code modules into the running process and registers their types.
//
// From bytes: the image is checked (ELF shared object for this machine, complete), every symbol it
// takes from an app library must be covered by registered interface metadata, and it is then written
// to an anonymous memory file and opened from there. Its descriptor is checked (module interface,
// one shared app library, required interfaces) and its registration function runs; what it
// registers is committed only when it returns normally.
//
// Modules and their memory files stay loaded for the life of the process: a memory file closed
// while its module is loaded would let a later file reuse its number and be taken for the old module.
//
// Loading again: bytes identical to a module loaded before (same SHA-256) return that module; the
// registration function is not run again, so every type stays registered exactly once. Other bytes
// under the name of a loaded module are refused. Bytes whose earlier load was refused after the
// image was opened (missing metadata, a failing registration) are checked and registered anew.
//
// Every failure is an exception (ModuleFormatError, ModuleLoadError, ModuleRegistrationError) whose
// message says what is wrong; nothing of a failed module is registered.
//
// Threads: any thread; loads and lookups are serialised by one process-wide lock, which a registration
// function may take again to load another module.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::hotupdate {

struct LoadedModule {
    std::string name;
    std::string sha256;                   // of the image bytes, lower-case hexadecimal
    std::string source;                   // "memory" or the file it was opened from
    std::vector<std::string> types;       // full names, as registered
    std::vector<std::string> scenes;      // scene paths whose builders it registered
};

class ModuleLoader {
public:
    static std::shared_ptr<const LoadedModule> LoadFromBytes(std::span<const std::byte> bytes);
    // A module shipped with the app: lib<name>.so or <name>.so in the search folders. Shipped modules
    // were built with the app, so no interface metadata is required for them.
    static std::shared_ptr<const LoadedModule> LoadByName(const std::string& name);

    // Folders searched by LoadByName, in order. Default: "modules" beside liblantern.so, then its folder.
    static std::vector<std::string> SearchPaths();
    static void SetSearchPaths(std::vector<std::string> paths);

    // The registered module of that name, or null.
    static std::shared_ptr<const LoadedModule> Find(const std::string& name);
    static std::vector<std::shared_ptr<const LoadedModule>> Loaded();
};

}  // namespace platform::hotupdate
