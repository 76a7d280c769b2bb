// A preferences store file read at start. Input whose first byte is odd is taken as the store's body and
// given a valid header, so the checksum does not stop the search at the first line. Whatever the file, the
// store loads (a bad one is moved aside and the store starts empty), and what loaded saves and reads back
// equal.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "FuzzCheck.h"
#include "engine/App.h"
#include "engine/Preferences.h"

namespace fs = std::filesystem;
using engine::Preferences;

namespace {

std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

struct Entry {
    std::string key;
    Preferences::Type type;
    std::string value;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Snapshot() {
    std::vector<Entry> out;
    for (const auto& key : Preferences::Keys()) {
        auto type = Preferences::TypeOf(key);
        if (!type) fuzzcheck::Broken("listed key has no type", key);
        std::string value;
        switch (*type) {
            case Preferences::Type::Int: value = std::to_string(Preferences::GetInt(key)); break;
            case Preferences::Type::Float: value = fmt::format("{}", Preferences::GetFloat(key)); break;
            case Preferences::Type::String: value = Preferences::GetString(key); break;
        }
        out.push_back({key, *type, value});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzzcheck::FreshScratch();
    engine::App::SetPersistentDataPath(dir.string());
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 1)) {
        bytes.erase(0, 1);
        bytes = fmt::format("LANTERNPREFS 1 {:08x} {}\n", Crc32(bytes), bytes.size()) + bytes;
    }
    std::ofstream(dir / Preferences::kFileName, std::ios::binary) << bytes;
    Preferences::Reload();
    const auto loaded = Snapshot();
    // Marks the store changed without changing what it holds.
    Preferences::SetInt("\x01fuzz-mark", 1);
    Preferences::DeleteKey("\x01fuzz-mark");
    if (!Preferences::Save()) fuzzcheck::Broken("save failed", dir.string());
    Preferences::Reload();
    if (Snapshot() != loaded) fuzzcheck::Broken("store does not read back equal after a save", bytes);
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name != Preferences::kFileName && name.find(".corrupt-") == std::string::npos)
            fuzzcheck::Broken("stray file beside the store", name);
    }
    return 0;
}
