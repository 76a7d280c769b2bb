/*
 * Builds a content set from a JSON manifest: each group becomes one bundle, and a catalog
 * describes the bundles with their assets and scenes. BuildContent reads and checks the manifest
 * through ReadManifest before it touches the output folders, so a bad manifest leaves the previous
 * output alone. Bundles go to the cdn or the runtime folder by group, while the catalog and its
 * hash file go to both. The order follows from the hashes: a bundle is written before it can be
 * named, and the catalog text is fixed before it is hashed and signed. WriteSigningKey stands
 * apart and creates the key pair that signed builds use.
 */
#include "platform/content/ContentBuilder.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "common/JsonText.h"
#include "platform/content/Bundle.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Files.h"
#include "platform/content/Names.h"

namespace fs = std::filesystem;

namespace platform::content {

using Json = nlohmann::ordered_json;

namespace {

// An asset entry after reading: `file` has its variables expanded and its path resolved, `type`
// has its default filled in, and `labels` already includes those of the group.
struct ManifestAsset {
    std::string key, file, type;
    std::vector<std::string> labels;
};
struct ManifestScene {
    std::string key, builder;
    std::vector<std::string> labels;
};
// One group yields one bundle. The defaults are what a manifest gets when it leaves out "location"
// and "compress": remote and compressed.
struct ManifestGroup {
    std::string name;
    bool remote = true;
    bool compress = true;
    std::vector<std::string> labels;
    std::vector<ManifestAsset> assets;
    std::vector<ManifestScene> scenes;
};

// Being [[noreturn]], it lets callers use an iterator or value right after the check without an
// else branch.
[[noreturn]] void Bad(const std::string& source, const std::string& what) {
    throw FormatError(fmt::format("{}: {}", source, what));
}

// Reads a string field. Missing and null count the same: an error when required, otherwise an
// empty string, which callers replace with their default. An optional field that is present must
// still be a string, so "type": 5 fails rather than falling back.
std::string Str(const Json& obj, const char* key, const std::string& source, const std::string& where, bool required) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        if (required) Bad(source, fmt::format("{} has no \"{}\"", where, key));
        return {};
    }
    if (!it->is_string() || (required && it->get<std::string>().empty()))
        Bad(source, fmt::format("{} has a \"{}\" that is not a non-empty string", where, key));
    return it->get<std::string>();
}

std::vector<std::string> Labels(const Json& obj, const std::string& source, const std::string& where) {
    std::vector<std::string> out;
    auto it = obj.find("labels");
    if (it == obj.end() || it->is_null()) return out;
    if (!it->is_array()) Bad(source, where + " has \"labels\" that are not an array");
    for (const auto& l : *it) {
        if (!l.is_string() || l.get<std::string>().empty()) Bad(source, where + " has a label that is not a non-empty string");
        out.push_back(l.get<std::string>());
    }
    return out;
}

// Returns a reference into `obj`, valid as long as the parsed manifest lives. The static empty
// array gives a missing or null list something lasting to refer to, so callers can loop without a
// check.
const Json& Arr(const Json& obj, const char* key, const std::string& source, const std::string& where) {
    static const Json empty = Json::array();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) Bad(source, fmt::format("{} has a \"{}\" that is not an array", where, key));
    return *it;
}

// Replaces ${name} in one pass from left to right: with root set to /data, "${root}/a.txt" becomes
// "/data/a.txt". Inserted values are not scanned again, so a ${...} inside a value stays as text,
// and so does a $ without a brace.
std::string Expand(const std::string& text, const std::map<std::string, std::string>& vars, const std::string& source) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "${") == 0) {
            // The name ends at the first closing brace, so references cannot be nested.
            std::size_t end = text.find('}', i + 2);
            if (end == std::string::npos) Bad(source, fmt::format("unterminated ${{ in '{}'", text));
            std::string name = text.substr(i + 2, end - i - 2);
            auto it = vars.find(name);
            if (it == vars.end()) Bad(source, fmt::format("'{}' uses ${{{}}}, which no --var sets", text, name));
            out += it->second;
            i = end + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The comparison is case-sensitive, so "a.json" gives "json" but "a.JSON" falls through to
// "bytes".
std::string DefaultType(const std::string& key) {
    auto ends = [&](std::string_view ext) { return key.size() >= ext.size() && key.compare(key.size() - ext.size(), ext.size(), ext) == 0; };
    if (ends(".json")) return "json";
    if (ends(".txt") || ends(".csv") || ends(".xml") || ends(".yaml")) return "text";
    return "bytes";
}

// Removes all trailing slashes so that joining with "/" gives exactly one: "cdn/a//" becomes
// "cdn/a". A prefix of slashes alone becomes empty, which BuildContent rejects.
std::string StripSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Returns the groups in manifest order and the catalog id through `catalogId`, "main" if none is
// given. The first problem found throws, with the manifest path in the message.
std::vector<ManifestGroup> ReadManifest(const BuildOptions& o, std::string& catalogId) {
    const std::string& source = o.manifestPath;
    std::string text = ReadWholeFile(o.manifestPath);
    Json j;
    try {
        j = common::ParseJson<Json>(text);
    } catch (const Json::exception& e) {
        Bad(source, fmt::format("is not valid JSON ({})", e.what()));
    }
    if (!j.is_object()) Bad(source, "is not a JSON object");
    catalogId = Str(j, "catalog", source, "the manifest", false);
    if (catalogId.empty()) catalogId = "main";
    RequireSafeName(catalogId, source + ": catalog id");
    // Relative asset files are resolved against the manifest's folder, so the result does not
    // depend on the directory the build is started from.
    fs::path base = fs::absolute(o.manifestPath).parent_path();

    std::vector<ManifestGroup> groups;
    // `keys` spans assets and scenes of all groups. An asset and a scene therefore cannot share a
    // key, even in different bundles, and a key names a single item in the catalog.
    std::set<std::string> names, keys;
    for (const Json& g : Arr(j, "groups", source, "the manifest")) {
        if (!g.is_object()) Bad(source, "a group is not an object");
        ManifestGroup group;
        group.name = Str(g, "name", source, "a group", true);
        RequireSafeName(group.name, source + ": group name");
        std::string where = fmt::format("group '{}'", group.name);
        // The group name is the stem of the bundle's temporary and final file names, so two groups
        // with one name would write to the same temporary file if they share a folder.
        if (!names.insert(group.name).second) Bad(source, where + " is listed twice");
        std::string location = Str(g, "location", source, where, false);
        if (location.empty()) location = "remote";
        if (location != "remote" && location != "local") Bad(source, where + " has a location that is neither \"local\" nor \"remote\"");
        group.remote = location == "remote";
        // Unlike the string and array fields, an explicit null is not taken as missing here: it is
        // not a boolean and so throws.
        if (auto c = g.find("compress"); c != g.end()) {
            if (!c->is_boolean()) Bad(source, where + " has a \"compress\" that is not true or false");
            group.compress = c->get<bool>();
        }
        group.labels = Labels(g, source, where);
        for (const Json& a : Arr(g, "assets", source, where)) {
            if (!a.is_object()) Bad(source, where + " has an asset that is not an object");
            ManifestAsset asset;
            asset.key = Str(a, "key", source, where + " asset", true);
            RequireSafeKey(asset.key, source + ": asset key");
            if (!keys.insert(asset.key).second) Bad(source, fmt::format("key '{}' is listed twice", asset.key));
            std::string file = Expand(Str(a, "file", source, fmt::format("asset '{}'", asset.key), true), o.vars, source);
            // Tested after expansion, so a variable may supply an absolute root. With the manifest
            // in /work, "img/a.png" becomes "/work/img/a.png".
            asset.file = fs::path(file).is_absolute() ? file : (base / file).string();
            if (!fs::is_regular_file(asset.file)) Bad(source, fmt::format("asset '{}': '{}' is not a readable file", asset.key, asset.file));
            asset.type = Str(a, "type", source, fmt::format("asset '{}'", asset.key), false);
            // Derived from the key, not the file name: key "config" with the file config.json gets
            // "bytes" unless the manifest states a type.
            if (asset.type.empty()) asset.type = DefaultType(asset.key);
            // Group labels come first, then the asset's own that are not there yet: {"ui", "hd"}
            // and {"hd", "eu"} give {"ui", "hd", "eu"}.
            asset.labels = group.labels;
            for (auto& l : Labels(a, source, fmt::format("asset '{}'", asset.key)))
                if (std::find(asset.labels.begin(), asset.labels.end(), l) == asset.labels.end()) asset.labels.push_back(l);
            group.assets.push_back(std::move(asset));
        }
        for (const Json& s : Arr(g, "scenes", source, where)) {
            if (!s.is_object()) Bad(source, where + " has a scene that is not an object");
            ManifestScene scene;
            scene.key = Str(s, "key", source, where + " scene", true);
            RequireSafeKey(scene.key, source + ": scene key");
            if (!keys.insert(scene.key).second) Bad(source, fmt::format("key '{}' is listed twice", scene.key));
            scene.builder = Str(s, "builder", source, fmt::format("scene '{}'", scene.key), false);
            // A scene without a builder is looked up under its own key.
            if (scene.builder.empty()) scene.builder = scene.key;
            scene.labels = group.labels;
            for (auto& l : Labels(s, source, fmt::format("scene '{}'", scene.key)))
                if (std::find(scene.labels.begin(), scene.labels.end(), l) == scene.labels.end()) scene.labels.push_back(l);
            group.scenes.push_back(std::move(scene));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace

BuildResult BuildContent(const BuildOptions& o) {
    if (o.version.empty()) throw FormatError("a version is required");
    RequireSafeName(o.version, "version");
    RequireSafeName(o.platformFolder, "platform folder");
    std::string prefix = StripSlash(o.remotePrefix);
    if (prefix.empty()) throw FormatError("a remote prefix is required");

    std::string catalogId;
    std::vector<ManifestGroup> groups = ReadManifest(o, catalogId);

    BuildResult result;
    result.runtimeDir = JoinPath(o.outDir, "runtime");
    result.cdnDir = JoinPath(JoinPath(o.outDir, "cdn"), o.platformFolder);
    std::error_code ec;
    // Only the runtime folder is emptied. The cdn folder keeps what earlier builds put there, and
    // since bundle names carry a hash, old and new bundles can lie side by side.
    fs::remove_all(result.runtimeDir, ec);
    fs::create_directories(result.runtimeDir, ec);
    // Skipped after a failure, so that `ec` still holds the first error for the message below.
    if (!ec) fs::create_directories(result.cdnDir, ec);
    if (ec) throw ContentError(fmt::format("cannot create the output folders under '{}': {}", o.outDir, ec.message()));

    Catalog& catalog = result.catalog;
    catalog.id = catalogId;
    catalog.version = o.version;
    Json local = Json::object();
    local["Entries"] = Json::array();

    for (const ManifestGroup& g : groups) {
        std::string dir = g.remote ? result.cdnDir : result.runtimeDir;
        // The final name contains the hash of the finished file, so the bundle is first written
        // under a temporary name, in the folder where it will stay.
        std::string tmp = JoinPath(dir, g.name + ".bundle.building");
        BundleWriter writer(tmp, g.compress);
        for (const auto& a : g.assets) writer.AddFile(a.key, a.file);
        // A scene has no source file. Its bundle entry is a small JSON record with the scene key
        // and the builder to use.
        for (const auto& s : g.scenes) writer.AddBytes(s.key, Json{{"scene", s.key}, {"builder", s.builder}}.dump());
        writer.Write();
        std::string sha = Sha256::OfFile(tmp);
        BundleInfo b;
        // The first 16 hex digits, 64 bits of the hash, go into the name: group "ui" gives "ui_" +
        // 16 digits + ".bundle". Changed content thus gets a new name; the full hash stays in the
        // catalog.
        b.name = fmt::format("{}_{}.bundle", g.name, sha.substr(0, 16));
        b.size = static_cast<std::int64_t>(fs::file_size(tmp));
        b.sha256 = sha;
        b.remote = g.remote;
        // With the prefix "cdn/a" a remote bundle loads from "cdn/a/<name>". A local one starts
        // with the placeholder instead, because the runtime path is not known at build time.
        b.loadPath = g.remote ? prefix + "/" + b.name : std::string(kRuntimePathToken) + "/" + b.name;
        fs::rename(tmp, JoinPath(dir, b.name));
        // These entries copy b.name, so they have to come before `b` is moved into the catalog.
        for (const auto& a : g.assets) catalog.assets.push_back({a.key, b.name, a.type, a.labels});
        for (const auto& s : g.scenes) catalog.scenes.push_back({s.key, b.name, s.builder, s.labels});
        if (!g.remote) local["Entries"].push_back({{"PrimaryKey", b.name}, {"RuntimePath", b.name}});
        catalog.bundles.push_back(std::move(b));
    }
    catalog.Index();

    // Serialised once. The hash, the signature and both written copies use this same string, since
    // a second serialisation that differed by one byte would fail verification.
    std::string catalogText = catalog.ToJson();
    CatalogHashFile hash;
    hash.sha256 = Sha256::OfBytes(catalogText);
    if (o.signingKeyPem) hash.signature = SignBytes(*o.signingKeyPem, catalogText);
    result.catalogHash = hash.sha256;

    std::string base = "catalog_" + catalogId;
    WriteFileAtomic(JoinPath(result.runtimeDir, base + ".json"), catalogText);
    WriteFileAtomic(JoinPath(result.runtimeDir, base + ".hash"), hash.ToText());
    // The cdn copy has the version in its name, so catalogs of different versions do not overwrite
    // each other.
    std::string versioned = fmt::format("{}_{}", base, o.version);
    WriteFileAtomic(JoinPath(result.cdnDir, versioned + ".json"), catalogText);
    WriteFileAtomic(JoinPath(result.cdnDir, versioned + ".hash"), hash.ToText());

    ContentSettings settings;
    settings.catalogs.push_back({catalogId, base + ".json", prefix + "/" + base + ".json"});
    // Putting the public key in the packaged settings is what makes UpdateCatalogs insist on a
    // valid signature. Without a signing key the field stays empty and signatures are not
    // required.
    if (o.signingKeyPem) settings.catalogPublicKey = PublicKeyOf(*o.signingKeyPem);
    WriteFileAtomic(JoinPath(result.runtimeDir, std::string(kSettingsFileName)), settings.ToJson());
    WriteFileAtomic(JoinPath(result.runtimeDir, "LocalResCatalog.json"), local.dump(1) + "\n");
    return result;
}

std::string WriteSigningKey(const std::string& basePath) {
    KeyPair pair = GenerateSigningKey();
    std::string keyPath = basePath + ".key";
    // O_EXCL makes the call fail if the file exists, so an existing private key is never
    // overwritten. Mode 0600 limits it to the owner from the moment it is created.
    int fd = ::open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw ContentError(fmt::format("cannot create '{}': {}", keyPath, std::strerror(errno)));
    // A partial write counts as a failure, since a truncated key would be useless.
    bool ok = ::write(fd, pair.privatePem.data(), pair.privatePem.size()) == static_cast<ssize_t>(pair.privatePem.size());
    // close() stands first so that it runs even after a failed write; with the operands swapped,
    // `ok` being false would skip it and leak the descriptor.
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw ContentError(fmt::format("cannot write '{}'", keyPath));
    // Written once the private key is complete, so a .pub file is not produced for a key that
    // failed to save.
    WriteFileAtomic(basePath + ".pub", pair.publicKey + "\n");
    return pair.publicKey;
}

}  // namespace platform::content
