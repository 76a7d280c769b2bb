#pragma once
// Supplementary interface metadata of the app's own (ahead-of-time built) libraries.
//
// A metadata payload describes one app library: its name, its interface version and the interface
// symbols it covers. The build writes one for liblantern.so. Registering a payload checks it against
// the library as loaded in this process; code modules loaded from bytes may use only app-library
// symbols that registered metadata covers.
//
// Payload bytes: the line "LANTERN-METADATA" and a JSON object
//   {"format": 1, "library": "liblantern.so", "interfaceVersion": "1", "symbols": ["...", ...]}.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hotupdate {

enum class MetadataMode {
    Consistent,  // every symbol of the payload must be defined by the library
    Superset,    // the payload may cover symbols the library does not have
};

enum class MetadataResult : int {
    Ok = 0,
    NotMetadata = 1,        // not a metadata payload, or an unreadable one
    UnsupportedFormat = 2,  // a payload format this runtime does not read
    UnknownLibrary = 3,     // names no library of this app
    VersionMismatch = 4,    // describes another interface version of the library
    SymbolsMissing = 5,     // consistent mode: the library lacks symbols the payload lists
    AlreadyRegistered = 6,  // metadata of this library was registered before
};

// Name of the registration operation, as written in log lines.
inline constexpr const char* kRegisterMetadataOperation = "RegisterSupplementaryMetadata";

const char* ToString(MetadataMode mode);
const char* ToString(MetadataResult result);

struct InterfaceMetadata {
    std::string library;
    std::string interfaceVersion;
    std::vector<std::string> symbols;
};

std::string EncodeMetadata(const InterfaceMetadata& metadata);
// Reads a payload; none with the failure code when the bytes are not a payload this runtime reads.
std::optional<InterfaceMetadata> DecodeMetadata(std::span<const std::byte> bytes, MetadataResult* failure = nullptr);

// Registers a payload; 0 (Ok) or the failure. detail, when given, receives a sentence on the outcome.
MetadataResult RegisterSupplementaryMetadata(std::span<const std::byte> bytes, MetadataMode mode,
                                             std::string* detail = nullptr);

// One library of the app whose interface metadata may be registered.
struct AppLibrary {
    std::string name;              // file name, "liblantern.so"
    std::string path;              // where the loaded image came from
    std::string interfaceVersion;
    const void* base = nullptr;    // load address
    // Exported definitions read from the loaded image's dynamic symbol table.
    const std::set<std::string, std::less<>>& Symbols() const;
    // Whether the loaded image exports a definition of symbol: the answer of Symbols().count, by one lookup
    // in the image's hash table instead of reading the whole table.
    bool Defines(const std::string& symbol) const;

private:
    mutable std::optional<std::set<std::string, std::less<>>> symbols_;
    struct Lookup;
    const Lookup& GetLookup() const;
    mutable std::shared_ptr<const Lookup> lookup_;
};

// liblantern.so (the only app library with metadata) or null.
const AppLibrary* FindAppLibrary(std::string_view name);
std::vector<const AppLibrary*> AppLibraries();

// Registered metadata of a library: none when nothing was registered for it.
struct RegisteredMetadata {
    std::string interfaceVersion;
    MetadataMode mode;
    std::set<std::string, std::less<>> symbols;
};
std::optional<RegisteredMetadata> FindRegisteredMetadata(std::string_view library);
bool IsMetadataRegistered(std::string_view library);
// Symbols of the list that a library's registered metadata does not cover, in list order; none when nothing
// is registered for the library. Reads the registration in place (its symbol set is large).
std::optional<std::vector<std::string>> UncoveredSymbols(std::string_view library, const std::vector<std::string>& symbols);

// Exported dynamic symbols of the loaded object that contains address (same rules as InspectElf).
std::set<std::string, std::less<>> LoadedObjectSymbols(const void* address);

}  // namespace platform::hotupdate
