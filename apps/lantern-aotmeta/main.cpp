// lantern-aotmeta: writes the interface metadata payload of an app library.
//
//   lantern-aotmeta --library build/lib/liblantern.so --out payloads/.../lantern.dll.bytes
//                   [--name liblantern.so] [--interface-version 1]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleApi.h"

namespace fs = std::filesystem;
using namespace platform::hotupdate;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: lantern-aotmeta --library <shared object> --out <payload file> [--name <library name>] "
                 "[--interface-version <version>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library, out, name = kAppLibraryName, version = kAppInterfaceVersion;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--library") library = argv[++i];
        else if (arg == "--out") out = argv[++i];
        else if (arg == "--name") name = argv[++i];
        else if (arg == "--interface-version") version = argv[++i];
        else return Usage();
    }
    if (library.empty() || out.empty()) return Usage();

    std::ifstream in(library, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lantern-aotmeta: cannot read %s\n", library.c_str());
        return 1;
    }
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    InterfaceMetadata metadata;
    metadata.library = name;
    metadata.interfaceVersion = version;
    try {
        ElfImage image = InspectElf(std::span(reinterpret_cast<const std::byte*>(raw.data()), raw.size()));
        std::set<std::string> unique(image.definedSymbols.begin(), image.definedSymbols.end());
        metadata.symbols.assign(unique.begin(), unique.end());
    } catch (const ModuleFormatError& e) {
        std::fprintf(stderr, "lantern-aotmeta: %s: %s\n", library.c_str(), e.what());
        return 1;
    }

    std::error_code ec;
    fs::create_directories(fs::path(out).parent_path(), ec);
    std::string temp = out + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << EncodeMetadata(metadata);
        if (!file.flush()) {
            std::fprintf(stderr, "lantern-aotmeta: cannot write %s\n", temp.c_str());
            return 1;
        }
    }
    fs::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "lantern-aotmeta: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("lantern-aotmeta: %s: %zu symbols of %s (interface %s)\n", out.c_str(), metadata.symbols.size(),
                name.c_str(), version.c_str());
    return 0;
}
