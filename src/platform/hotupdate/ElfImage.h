#pragma once
// Reads what the loader needs from a shared-object image before any of its code runs: that it is a
// shared object for this machine, that it is complete, its dependencies and its dynamic symbols.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::hotupdate {

struct ElfImage {
    std::uint16_t machine = 0;
    std::optional<std::string> soname;
    std::vector<std::string> needed;
    // Exported definitions (global, weak or unique binding; default or protected visibility; no TLS).
    std::vector<std::string> definedSymbols;
    // Symbols the image expects another object to provide.
    std::vector<std::string> undefinedSymbols;
};

// Throws ModuleFormatError with a message saying what is wrong with the bytes.
ElfImage InspectElf(std::span<const std::byte> bytes);

// The ELF machine code of this process and a readable name of a machine code ("x86-64", "AArch64").
std::uint16_t HostMachine();
std::string MachineName(std::uint16_t machine);

}  // namespace platform::hotupdate
