/*
 * Builds small content sets in a scratch folder and runs them through the real content builder, so
 * tests work on real bundles and a real catalog. Sources and a manifest go into dir/src and the
 * build result into dir/out, with the shared kPrefix as the remote prefix. Payload bytes come from
 * a generator with fixed seeds, so the same arguments feed the builder the same input on every
 * run.
 */
#include "TestContent.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace content_test {

namespace {
// Test names of parameterised tests hold '/'.
std::string Label(std::string name) {
    // A slash would split the name into several path levels; "Suite/Case/0" becomes the single
    // folder name "lantern-content-Suite-Case-0".
    for (char& c : name)
        if (c == '/') c = '-';
    return "lantern-content-" + name;
}
}  // namespace

// path_ is read from dir_, so dir_ must stay declared before path_: members are initialised in
// declaration order.
ScratchDir::ScratchDir(const std::string& name) : dir_(Label(name)), path_(dir_.Str()) {}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a builder reads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string WriteSampleManifest(const std::string& dir, const std::string& variant) {
    std::string src = dir + "/src";
    std::string module(4096, '\0');
    std::uint32_t x = 7919;
    for (auto& c : module) {
        // Unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of
        // such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    WriteText(src + "/build/GameMain.so", module);
    WriteText(src + "/text/readme.txt", "hello from the code bundle");
    WriteText(src + "/ui/config.json", "{\"variant\":\"" + variant + "\"}");
    WriteText(src + "/boot/welcome.txt", "welcome");
    std::string manifest = R"({
  "catalog": "main",
  "groups": [
    {"name": "code", "location": "remote", "labels": ["Loading"],
     "assets": [
       {"key": "Assets/_Project/Res/HotGame/GameMain.dll.bytes", "file": "${BUILD}/GameMain.so"},
       {"key": "Assets/_Project/Res/Text/readme.txt", "file": "text/readme.txt", "labels": ["Docs"]}
     ]},
    {"name": "ui", "location": "remote", "labels": ["Loading"], "compress": false,
     "assets": [{"key": "Assets/_Project/Res/UI/config.json", "file": "ui/config.json"}]},
    {"name": "boot", "location": "local", "labels": ["Local"],
     "assets": [{"key": "Assets/_Project/Res/Boot/welcome.txt", "file": "boot/welcome.txt"}],
     "scenes": [{"key": "Assets/_Project/Res/Scenes/Launcher.scene", "builder": "Game/Launcher"}]}
  ]
})";
    WriteText(src + "/manifest.json", manifest);
    return src + "/manifest.json";
}

platform::content::BuildResult BuildSample(const std::string& dir, const std::string& version, const std::string& variant) {
    platform::content::BuildOptions o;
    o.manifestPath = WriteSampleManifest(dir, variant);
    o.outDir = dir + "/out";
    o.version = version;
    o.remotePrefix = kPrefix;
    // The raw string in the manifest keeps ${BUILD} as literal text; this variable names the
    // folder where WriteSampleManifest put GameMain.so.
    o.vars["BUILD"] = dir + "/src/build";
    return platform::content::BuildContent(o);
}

platform::content::BuildResult BuildRemoteSet(const std::string& dir, const std::string& version,
                                              const std::vector<std::pair<std::string, std::size_t>>& groups,
                                              std::optional<std::string> signingKeyPem) {
    std::string src = dir + "/src";
    std::string manifest = "{\"groups\": [";
    // The state runs on from group to group, so two groups of equal size still get different
    // bytes.
    std::uint32_t x = 12345;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& [name, size] = groups[g];
        std::string bytes(size, '\0');
        for (auto& c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        WriteText(src + "/" + name + ".bin", bytes);
        manifest += (g ? "," : "") + std::string("{\"name\":\"") + name + "\",\"compress\":false,\"labels\":[\"Loading\"]," +
                    "\"assets\":[{\"key\":\"Assets/" + name + ".bytes\",\"file\":\"" + name + ".bin\"}]}";
    }
    manifest += "]}";
    WriteText(src + "/manifest.json", manifest);
    platform::content::BuildOptions o;
    o.manifestPath = src + "/manifest.json";
    o.outDir = dir + "/out";
    o.version = version;
    o.remotePrefix = kPrefix;
    o.signingKeyPem = std::move(signingKeyPem);
    return platform::content::BuildContent(o);
}

}  // namespace content_test
