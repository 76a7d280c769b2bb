#include "platform/hotupdate/ElfImage.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "platform/hotupdate/Errors.h"

namespace platform::hotupdate {
namespace {

class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool Fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    template <class T>
    T At(std::uint64_t offset) const {
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }
    // NUL-terminated text inside [tableOffset, tableOffset + tableSize).
    std::string Text(std::uint64_t tableOffset, std::uint64_t tableSize, std::uint64_t index) const {
        if (index >= tableSize) throw ModuleFormatError("the code module's string table is damaged");
        auto* start = reinterpret_cast<const char*>(bytes_.data() + tableOffset + index);
        std::size_t room = tableSize - index;
        std::size_t length = strnlen(start, room);
        if (length == room) throw ModuleFormatError("the code module's string table is damaged");
        return std::string(start, length);
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
};

[[noreturn]] void Truncated(std::string_view what, std::size_t size) {
    throw ModuleFormatError(fmt::format("the code module is truncated: its {} lies beyond the end of its {} bytes", what, size));
}

}  // namespace

std::uint16_t HostMachine() {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__riscv)
    return EM_RISCV;
#else
#error "unsupported host machine"
#endif
}

std::string MachineName(std::uint16_t machine) {
    switch (machine) {
        case EM_X86_64: return "x86-64";
        case EM_AARCH64: return "AArch64";
        case EM_386: return "x86";
        case EM_ARM: return "ARM";
        case EM_RISCV: return "RISC-V";
        default: return fmt::format("machine {}", machine);
    }
}

ElfImage InspectElf(std::span<const std::byte> bytes) {
    Reader in(bytes);
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        throw ModuleFormatError("the bytes are not a code module for this platform (no ELF header)");
    auto cls = static_cast<unsigned char>(bytes[EI_CLASS]);
    if (cls != ELFCLASS64)
        throw ModuleFormatError(fmt::format("the code module is a {} image; this process runs 64-bit code",
                                            cls == ELFCLASS32 ? "32-bit" : "damaged"));
    auto data = static_cast<unsigned char>(bytes[EI_DATA]);
    if (data != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB))
        throw ModuleFormatError("the code module's byte order differs from this process's");
    if (bytes.size() < sizeof(Elf64_Ehdr)) Truncated("file header", bytes.size());

    auto header = in.At<Elf64_Ehdr>(0);
    if (header.e_type != ET_DYN)
        throw ModuleFormatError(fmt::format("the code module is not a shared object (ELF type {})", header.e_type));
    if (header.e_machine != HostMachine())
        throw ModuleFormatError(fmt::format("the code module is built for {}; this process runs {}",
                                            MachineName(header.e_machine), MachineName(HostMachine())));
    if (header.e_phentsize != sizeof(Elf64_Phdr) || (header.e_shnum && header.e_shentsize != sizeof(Elf64_Shdr)))
        throw ModuleFormatError("the code module's header tables have an unexpected entry size");
    if (!in.Fits(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr))) Truncated("program header table", bytes.size());

    bool hasLoad = false;
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        auto ph = in.At<Elf64_Phdr>(header.e_phoff + i * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) hasLoad = true;
        if ((ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC) && !in.Fits(ph.p_offset, ph.p_filesz))
            Truncated(ph.p_type == PT_LOAD ? "loadable segment" : "dynamic segment", bytes.size());
    }
    if (!hasLoad) throw ModuleFormatError("the code module has no loadable segment");
    if (header.e_shnum == 0) throw ModuleFormatError("the code module has no section table");
    if (!in.Fits(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) Truncated("section table", bytes.size());

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
        sections[i] = in.At<Elf64_Shdr>(header.e_shoff + i * sizeof(Elf64_Shdr));
        if (sections[i].sh_type != SHT_NOBITS && sections[i].sh_type != SHT_NULL &&
            !in.Fits(sections[i].sh_offset, sections[i].sh_size))
            Truncated("section " + std::to_string(i), bytes.size());
    }
    auto linked = [&](const Elf64_Shdr& s) -> const Elf64_Shdr& {
        if (s.sh_link >= sections.size() || sections[s.sh_link].sh_type != SHT_STRTAB)
            throw ModuleFormatError("the code module's symbol tables are damaged");
        return sections[s.sh_link];
    };

    ElfImage image;
    image.machine = header.e_machine;
    bool hasDynsym = false;
    for (const auto& s : sections) {
        if (s.sh_type == SHT_DYNSYM) {
            hasDynsym = true;
            const auto& strtab = linked(s);
            for (std::uint64_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
                auto sym = in.At<Elf64_Sym>(s.sh_offset + off);
                unsigned bind = ELF64_ST_BIND(sym.st_info);
                unsigned type = ELF64_ST_TYPE(sym.st_info);
                if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
                std::string name = in.Text(strtab.sh_offset, strtab.sh_size, sym.st_name);
                if (name.empty()) continue;
                if (sym.st_shndx == SHN_UNDEF) {
                    image.undefinedSymbols.push_back(std::move(name));
                } else {
                    unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
                    if (type == STT_TLS || (visibility != STV_DEFAULT && visibility != STV_PROTECTED)) continue;
                    image.definedSymbols.push_back(std::move(name));
                }
            }
        } else if (s.sh_type == SHT_DYNAMIC) {
            const auto& strtab = linked(s);
            for (std::uint64_t off = 0; off + sizeof(Elf64_Dyn) <= s.sh_size; off += sizeof(Elf64_Dyn)) {
                auto dyn = in.At<Elf64_Dyn>(s.sh_offset + off);
                if (dyn.d_tag == DT_NULL) break;
                if (dyn.d_tag == DT_NEEDED) image.needed.push_back(in.Text(strtab.sh_offset, strtab.sh_size, dyn.d_un.d_val));
                if (dyn.d_tag == DT_SONAME) image.soname = in.Text(strtab.sh_offset, strtab.sh_size, dyn.d_un.d_val);
            }
        }
    }
    if (!hasDynsym) throw ModuleFormatError("the code module has no dynamic symbol table");
    return image;
}

}  // namespace platform::hotupdate
