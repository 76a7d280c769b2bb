// lantern-aotmeta: writes the interface metadata payload of an app library.
//
//   lantern-aotmeta --library build/app/lib/liblantern.so --out payloads/.../lantern.dll.bytes
//                   [--name liblantern.so] [--interface-version 1]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleApi.h"

namespace fs = std::filesystem;
using namespace platform::hotupdate;

namespace {

int Write(const std::string& library, const std::string& out, const std::string& name, const std::string& version) {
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the interface metadata payload of an app library for the code-module runtime.",
                 "lantern-aotmeta"};
    std::string library, out, name = kAppLibraryName, version = kAppInterfaceVersion;
    app.add_option("--library", library, "The shared object to read")->required()->check(common::NonEmpty());
    app.add_option("--out", out, "The payload file to write")->required()->check(common::NonEmpty());
    app.add_option("--name", name, "Library name carried by the payload")->capture_default_str();
    app.add_option("--interface-version", version, "Interface version carried by the payload")->capture_default_str();
    if (auto code = common::ParseCommandLine(app, argc, argv)) return *code;
    return common::RunProgram(app.get_name(), [&] { return Write(library, out, name, version); });
}
