#include "platform/hotupdate/Metadata.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/hotupdate/ModuleApi.h"

namespace platform::hotupdate {
namespace {

constexpr std::string_view kMagic = "LANTERN-METADATA\n";
constexpr int kFormat = 1;

std::mutex& RegisteredMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, RegisteredMetadata, std::less<>>& Registered() {
    static auto* registered = new std::map<std::string, RegisteredMetadata, std::less<>>();
    return *registered;
}

void Say(std::string* detail, std::string text) {
    if (detail) *detail = std::move(text);
}

struct Search {
    std::uintptr_t address;
    std::set<std::string, std::less<>>* out;
    bool found = false;
};

std::size_t GnuHashSymbolCount(const std::uint32_t* table) {
    std::uint32_t buckets = table[0], offset = table[1], bloomWords = table[2];
    auto* bucket = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(table + 4) + bloomWords);
    const std::uint32_t* chain = bucket + buckets;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < buckets; ++i) last = std::max(last, bucket[i]);
    if (last < offset) return offset;
    while (!(chain[last - offset] & 1)) ++last;
    return last + 1;
}

// A definition other objects can bind to (TLS variables are left out).
bool IsExportedDefinition(const ElfW(Sym)& sym) {
    unsigned bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
    unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
    if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) return false;
    if (sym.st_shndx == SHN_UNDEF || type == STT_TLS) return false;
    return visibility == STV_DEFAULT || visibility == STV_PROTECTED;
}

int ReadObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    const ElfW(Phdr)* dynamic = nullptr;
    bool contains = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && search->address >= info->dlpi_addr + ph.p_vaddr &&
            search->address < info->dlpi_addr + ph.p_vaddr + ph.p_memsz)
            contains = true;
        if (ph.p_type == PT_DYNAMIC) dynamic = &ph;
    }
    if (!contains) return 0;
    search->found = true;
    if (!dynamic) return 1;
    // The loader may have relocated these entries in place; values below the load address are not.
    auto fix = [&](ElfW(Addr) p) { return p < info->dlpi_addr ? p + info->dlpi_addr : p; };
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    std::size_t strsz = 0, count = 0;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symtab = reinterpret_cast<const ElfW(Sym)*>(fix(d->d_un.d_ptr)); break;
            case DT_STRTAB: strtab = reinterpret_cast<const char*>(fix(d->d_un.d_ptr)); break;
            case DT_STRSZ: strsz = d->d_un.d_val; break;
            case DT_GNU_HASH: count = GnuHashSymbolCount(reinterpret_cast<const std::uint32_t*>(fix(d->d_un.d_ptr))); break;
            case DT_HASH:
                if (!count) count = reinterpret_cast<const std::uint32_t*>(fix(d->d_un.d_ptr))[1];
                break;
            default: break;
        }
    }
    if (!symtab || !strtab) return 1;
    for (std::size_t i = 1; i < count; ++i) {
        const auto& sym = symtab[i];
        if (!IsExportedDefinition(sym) || sym.st_name == 0 || sym.st_name >= strsz) continue;
        search->out->emplace(strtab + sym.st_name, strnlen(strtab + sym.st_name, strsz - sym.st_name));
    }
    return 1;
}

const std::vector<std::unique_ptr<AppLibrary>>& Libraries();

}  // namespace

const char* ToString(MetadataMode mode) {
    switch (mode) {
        case MetadataMode::Consistent: return "Consistent";
        case MetadataMode::Superset: return "Superset";
    }
    return "Unknown";
}

const char* ToString(MetadataResult result) {
    switch (result) {
        case MetadataResult::Ok: return "OK";
        case MetadataResult::NotMetadata: return "NOT_METADATA";
        case MetadataResult::UnsupportedFormat: return "UNSUPPORTED_FORMAT";
        case MetadataResult::UnknownLibrary: return "UNKNOWN_LIBRARY";
        case MetadataResult::VersionMismatch: return "VERSION_MISMATCH";
        case MetadataResult::SymbolsMissing: return "SYMBOLS_MISSING";
        case MetadataResult::AlreadyRegistered: return "ALREADY_REGISTERED";
    }
    return "UNKNOWN_RESULT";
}

std::string EncodeMetadata(const InterfaceMetadata& metadata) {
    nlohmann::ordered_json doc;
    doc["format"] = kFormat;
    doc["library"] = metadata.library;
    doc["interfaceVersion"] = metadata.interfaceVersion;
    doc["symbols"] = metadata.symbols;
    return std::string(kMagic) + doc.dump() + "\n";
}

namespace {

// Reads a payload's JSON without building a document: the symbol list of the app library runs to
// tens of thousands of names, and a document of them costs more than the rest of the road's start.
class PayloadReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Top-level members as read; the last of a repeated key wins.
    std::optional<nlohmann::json> format;
    std::optional<std::string> library, interfaceVersion;
    bool libraryIsText = false, versionIsText = false;
    bool symbolsSeen = false, symbolsIsArray = false, symbolsAllText = true;
    std::vector<std::string> symbols;
    bool topIsObject = false;

    bool null() override { return Scalar(nlohmann::json()); }
    bool boolean(bool v) override { return Scalar(nlohmann::json(v)); }
    bool number_integer(number_integer_t v) override { return Scalar(nlohmann::json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Scalar(nlohmann::json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Scalar(nlohmann::json(v)); }
    bool binary(binary_t&) override { return Scalar(nlohmann::json()); }
    bool string(string_t& v) override {
        if (depth_ == 2 && inSymbols_) {
            symbols.push_back(std::move(v));
            return true;
        }
        if (depth_ != 1) return true;
        if (key_ == "library") {
            library = std::move(v);
            libraryIsText = true;
        } else if (key_ == "interfaceVersion") {
            interfaceVersion = std::move(v);
            versionIsText = true;
        } else {
            Member(nlohmann::json());
        }
        return true;
    }
    bool start_object(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool key(string_t& k) override {
        if (depth_ == 1) key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    std::string key_;
    bool inSymbols_ = false;

    bool Scalar(nlohmann::json value) {
        if (depth_ == 2 && inSymbols_) symbolsAllText = false;
        else if (depth_ == 1) Member(std::move(value));
        return true;
    }
    // A top-level member that is not a text (or a text under another key).
    void Member(nlohmann::json value) {
        if (key_ == "format") format = std::move(value);
        else if (key_ == "library") libraryIsText = false;
        else if (key_ == "interfaceVersion") versionIsText = false;
        else if (key_ == "symbols") {
            symbolsSeen = true;
            symbolsIsArray = false;
        }
    }
    bool Open(bool array) {
        if (depth_ == 0) topIsObject = !array;
        if (depth_ == 1) {
            Member(nlohmann::json());
            if (key_ == "symbols" && array) {
                symbolsSeen = symbolsIsArray = true;
                symbolsAllText = true;
                symbols.clear();
                inSymbols_ = true;
            }
        } else if (depth_ == 2 && inSymbols_) {
            symbolsAllText = false;
        }
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        if (depth_ == 1) inSymbols_ = false;
        return true;
    }
};

bool TakeLiteral(std::string_view& text, std::string_view literal) {
    if (!text.starts_with(literal)) return false;
    text.remove_prefix(literal.size());
    return true;
}

// A text after its opening quote: printable ASCII without escapes only.
bool TakePlainText(std::string_view& text, std::string& out) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') break;
        if (c < 0x20 || c > 0x7e || c == '\\') return false;
    }
    if (i == text.size()) return false;
    out.assign(text.data(), i);
    text.remove_prefix(i + 1);
    return true;
}

// The layout EncodeMetadata writes, with plain ASCII texts, read in one pass; none for anything else,
// which the full reader then decides on.
std::optional<InterfaceMetadata> ReadEncoderLayout(std::string_view text) {
    InterfaceMetadata metadata;
    if (!TakeLiteral(text, R"({"format":1,"library":")") || !TakePlainText(text, metadata.library) ||
        !TakeLiteral(text, R"(,"interfaceVersion":")") || !TakePlainText(text, metadata.interfaceVersion) ||
        !TakeLiteral(text, R"(,"symbols":[)"))
        return std::nullopt;
    if (!TakeLiteral(text, "]")) {
        for (;;) {
            std::string symbol;
            if (!TakeLiteral(text, "\"") || !TakePlainText(text, symbol)) return std::nullopt;
            metadata.symbols.push_back(std::move(symbol));
            if (TakeLiteral(text, "]")) break;
            if (!TakeLiteral(text, ",")) return std::nullopt;
        }
    }
    if (!TakeLiteral(text, "}")) return std::nullopt;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return std::nullopt;
    return metadata;
}

}  // namespace

std::optional<InterfaceMetadata> DecodeMetadata(std::span<const std::byte> bytes, MetadataResult* failure) {
    auto fail = [&](MetadataResult code) -> std::optional<InterfaceMetadata> {
        if (failure) *failure = code;
        return std::nullopt;
    };
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with(kMagic)) return fail(MetadataResult::NotMetadata);
    text.remove_prefix(kMagic.size());
    if (auto metadata = ReadEncoderLayout(text)) return metadata;
    PayloadReader reader;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader) || !reader.topIsObject || !reader.format ||
        !reader.format->is_number_integer())
        return fail(MetadataResult::NotMetadata);
    if (reader.format->get<long long>() != kFormat) return fail(MetadataResult::UnsupportedFormat);
    if (!reader.libraryIsText || !reader.versionIsText || !reader.symbolsSeen || !reader.symbolsIsArray ||
        !reader.symbolsAllText)
        return fail(MetadataResult::NotMetadata);
    return InterfaceMetadata{std::move(*reader.library), std::move(*reader.interfaceVersion), std::move(reader.symbols)};
}

std::set<std::string, std::less<>> LoadedObjectSymbols(const void* address) {
    std::set<std::string, std::less<>> symbols;
    Search search{reinterpret_cast<std::uintptr_t>(address), &symbols};
    dl_iterate_phdr(&ReadObject, &search);
    return symbols;
}

const std::set<std::string, std::less<>>& AppLibrary::Symbols() const {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!symbols_) symbols_ = LoadedObjectSymbols(base);
    return *symbols_;
}

// The loaded image's dynamic symbol table with its GNU hash table, for lookups by name.
struct AppLibrary::Lookup {
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    std::size_t strsz = 0;
    const std::uint32_t* gnuHash = nullptr;
};

const AppLibrary::Lookup& AppLibrary::GetLookup() const {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!lookup_) {
        auto lookup = std::make_shared<Lookup>();
        std::pair<std::uintptr_t, Lookup*> search{reinterpret_cast<std::uintptr_t>(base), lookup.get()};
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                auto* s = static_cast<std::pair<std::uintptr_t, Lookup*>*>(data);
                if (info->dlpi_addr != s->first) return 0;
                const ElfW(Phdr)* dynamic = nullptr;
                for (int i = 0; i < info->dlpi_phnum; ++i)
                    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) dynamic = &info->dlpi_phdr[i];
                if (!dynamic) return 1;
                auto fix = [&](ElfW(Addr) p) { return p < info->dlpi_addr ? p + info->dlpi_addr : p; };
                Lookup& l = *s->second;
                for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d) {
                    switch (d->d_tag) {
                        case DT_SYMTAB: l.symtab = reinterpret_cast<const ElfW(Sym)*>(fix(d->d_un.d_ptr)); break;
                        case DT_STRTAB: l.strtab = reinterpret_cast<const char*>(fix(d->d_un.d_ptr)); break;
                        case DT_STRSZ: l.strsz = d->d_un.d_val; break;
                        case DT_GNU_HASH: l.gnuHash = reinterpret_cast<const std::uint32_t*>(fix(d->d_un.d_ptr)); break;
                        default: break;
                    }
                }
                return 1;
            },
            &search);
        lookup_ = std::move(lookup);
    }
    return *lookup_;
}

bool AppLibrary::Defines(const std::string& symbol) const {
    const Lookup& l = GetLookup();
    if (!l.symtab || !l.strtab || !l.gnuHash) return Symbols().count(symbol) > 0;
    std::uint32_t hash = 5381;
    for (unsigned char c : symbol) hash = hash * 33 + c;
    std::uint32_t buckets = l.gnuHash[0], offset = l.gnuHash[1], bloomWords = l.gnuHash[2];
    if (buckets == 0) return false;
    auto* bucket = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(l.gnuHash + 4) + bloomWords);
    const std::uint32_t* chain = bucket + buckets;
    std::uint32_t index = bucket[hash % buckets];
    if (index < offset) return false;
    for (;; ++index) {
        std::uint32_t entry = chain[index - offset];
        if ((entry | 1) == (hash | 1)) {
            const auto& sym = l.symtab[index];
            if (sym.st_name < l.strsz && symbol == std::string_view(l.strtab + sym.st_name, strnlen(l.strtab + sym.st_name, l.strsz - sym.st_name)) &&
                IsExportedDefinition(sym))
                return true;
        }
        if (entry & 1) return false;
    }
}

namespace {
const std::vector<std::unique_ptr<AppLibrary>>& Libraries() {
    static const auto* libraries = [] {
        auto* list = new std::vector<std::unique_ptr<AppLibrary>>();
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&HostAnchor), &info) && info.dli_fname) {
            auto lib = std::make_unique<AppLibrary>();
            lib->name = kAppLibraryName;
            lib->path = info.dli_fname;
            lib->interfaceVersion = kAppInterfaceVersion;
            lib->base = info.dli_fbase;
            list->push_back(std::move(lib));
        }
        return list;
    }();
    return *libraries;
}
}  // namespace

const AppLibrary* FindAppLibrary(std::string_view name) {
    for (const auto& lib : Libraries())
        if (lib->name == name) return lib.get();
    return nullptr;
}

std::vector<const AppLibrary*> AppLibraries() {
    std::vector<const AppLibrary*> list;
    for (const auto& lib : Libraries()) list.push_back(lib.get());
    return list;
}

MetadataResult RegisterSupplementaryMetadata(std::span<const std::byte> bytes, MetadataMode mode, std::string* detail) {
    MetadataResult failure = MetadataResult::NotMetadata;
    auto metadata = DecodeMetadata(bytes, &failure);
    if (!metadata) {
        Say(detail, failure == MetadataResult::UnsupportedFormat ? "the payload has a format this runtime does not read"
                                                                 : "the bytes are not an interface metadata payload");
        return failure;
    }
    const AppLibrary* library = FindAppLibrary(metadata->library);
    if (!library) {
        Say(detail, fmt::format("the payload describes '{}', which is not a library of this app", metadata->library));
        return MetadataResult::UnknownLibrary;
    }
    if (metadata->interfaceVersion != library->interfaceVersion) {
        Say(detail, fmt::format("the payload describes interface version '{}' of {}; the loaded library has '{}'",
                                metadata->interfaceVersion, library->name, library->interfaceVersion));
        return MetadataResult::VersionMismatch;
    }
    std::set<std::string, std::less<>> symbols(std::make_move_iterator(metadata->symbols.begin()),
                                               std::make_move_iterator(metadata->symbols.end()));
    if (mode == MetadataMode::Consistent) {
        const auto& defined = library->Symbols();
        std::size_t missing = 0;
        std::string first;
        for (const auto& s : symbols)
            if (!defined.count(s) && missing++ == 0) first = s;
        if (missing) {
            Say(detail, fmt::format("{} of the payload's symbols are not defined by the loaded {}, first '{}'", missing,
                                    library->name, first));
            return MetadataResult::SymbolsMissing;
        }
    }
    std::lock_guard lock(RegisteredMutex());
    if (Registered().count(library->name)) {
        Say(detail, fmt::format("metadata of {} is already registered", library->name));
        return MetadataResult::AlreadyRegistered;
    }
    std::size_t count = metadata->symbols.size();
    Registered().emplace(library->name, RegisteredMetadata{metadata->interfaceVersion, mode, std::move(symbols)});
    Say(detail, fmt::format("registered {} symbols of {}", count, library->name));
    return MetadataResult::Ok;
}

std::optional<RegisteredMetadata> FindRegisteredMetadata(std::string_view library) {
    std::lock_guard lock(RegisteredMutex());
    auto it = Registered().find(library);
    if (it == Registered().end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::string>> UncoveredSymbols(std::string_view library, const std::vector<std::string>& symbols) {
    std::lock_guard lock(RegisteredMutex());
    auto it = Registered().find(library);
    if (it == Registered().end()) return std::nullopt;
    std::vector<std::string> uncovered;
    for (const auto& s : symbols)
        if (!it->second.symbols.count(s)) uncovered.push_back(s);
    return uncovered;
}

bool IsMetadataRegistered(std::string_view library) {
    std::lock_guard lock(RegisteredMutex());
    return Registered().count(library) > 0;
}

}  // namespace platform::hotupdate
