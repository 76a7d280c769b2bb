/*
 * Turns an asset name into a file under the resources folder and reads it. LoadText calls Find,
 * which passes the name through SafeRelativePath before joining it to ResourcesPath. The mutex
 * guards only the folder override, not the file reads.
 */
#include "engine/PackagedResources.h"

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "common/Files.h"
#include "common/SafeName.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

struct ResourcesState {
    std::mutex mutex;
    std::string path;
};

ResourcesState& S() {
    static ResourcesState* s = new ResourcesState();
    return *s;
}

}  // namespace

std::string PackagedResources::ResourcesPath() {
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (!s.path.empty()) return s.path;
    }
    return App::AppDir() + "/resources";
}

void PackagedResources::SetResourcesPath(std::string path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Made absolute now, so a later change of working directory does not move the folder.
    s.path = path.empty() ? std::string() : fs::absolute(path).lexically_normal().string();
}

std::optional<std::string> PackagedResources::Find(const std::string& name) {
    auto rel = common::SafeRelativePath(name);
    if (!rel) return std::nullopt;
    fs::path base = fs::path(ResourcesPath()) / *rel;
    for (const char* suffix : {"", ".txt", ".json"}) {
        fs::path candidate = base;
        // Appends the suffix and does not replace an extension: "a.b" gives "a.b.txt". A folder
        // with the bare name is passed over.
        candidate += suffix;
        // With an error_code a failed lookup counts as not found instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> PackagedResources::LoadText(const std::string& name) {
    auto file = Find(name);
    if (!file) return std::nullopt;
    std::string out;
    try {
        out = common::ReadWholeFile(*file);
    } catch (const common::IoError& e) {
        Log::Error(fmt::format("PackagedResources: cannot read {}: {}", *file, e.what()));
        return std::nullopt;
    }
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
    return out;
}

}  // namespace engine
