#include "engine/PackagedResources.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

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

// The name as a path relative to the resources folder, or none when it would point elsewhere.
std::optional<fs::path> RelativeName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
    p = p.lexically_normal();
    if (p.empty() || p == "." || *p.begin() == "..") return std::nullopt;
    return p;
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
    s.path = path.empty() ? std::string() : fs::absolute(path).lexically_normal().string();
}

std::optional<std::string> PackagedResources::Find(const std::string& name) {
    auto rel = RelativeName(name);
    if (!rel) return std::nullopt;
    fs::path base = fs::path(ResourcesPath()) / *rel;
    for (const char* suffix : {"", ".txt", ".json"}) {
        fs::path candidate = base;
        candidate += suffix;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> PackagedResources::LoadText(const std::string& name) {
    auto file = Find(name);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        Log::Error(fmt::format("PackagedResources: cannot read {}", *file));
        return std::nullopt;
    }
    std::string out = std::move(text).str();
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
    return out;
}

}  // namespace engine
