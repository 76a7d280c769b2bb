#pragma once
// The catalog: the bundles of a content set, the assets and scenes they hold, and the labels on them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::content {

struct BundleInfo {
    std::string name;      // primary key of the bundle's location; a safe file name
    std::string loadPath;  // URL, or a path under the runtime-path placeholder (kRuntimePathToken)
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex
    bool remote = false;
};

struct AssetInfo {
    std::string key;
    std::string bundle;
    std::string type;  // "bytes", "text" or "json"
    std::vector<std::string> labels;
};

struct SceneInfo {
    std::string key;
    std::string bundle;
    std::string builder;  // scene path the builder is registered under
    std::vector<std::string> labels;
};

// Local load paths start with this placeholder; it stands for the runtime path.
inline constexpr std::string_view kRuntimePathToken = "{RuntimePath}";
inline constexpr int kCatalogFormat = 1;

class Catalog {
public:
    std::string id;
    std::string version;
    std::vector<BundleInfo> bundles;
    std::vector<AssetInfo> assets;
    std::vector<SceneInfo> scenes;

    // Reads and validates catalog text; `source` names it in error messages. Throws FormatError on
    // bad JSON, a missing or mistyped field, unsafe names or keys, duplicates, dangling bundle references.
    static Catalog Parse(std::string_view text, std::string_view source);
    std::string ToJson() const;

    // Builds the lookup tables; Parse does it, builders call it after filling the fields.
    void Index();

    const BundleInfo* FindBundle(std::string_view name) const;
    const AssetInfo* FindAsset(std::string_view key) const;
    const SceneInfo* FindScene(std::string_view key) const;
    // Names of the bundles holding what `key` names: an asset key, a scene key or a label.
    // Empty when nothing matches.
    std::vector<std::string> BundlesForKey(std::string_view key) const;
    // Asset keys that `key` names (the asset itself, or every asset carrying the label), in catalog order.
    std::vector<std::string> AssetsForKey(std::string_view key) const;

private:
    std::unordered_map<std::string, std::size_t> bundleIndex_, assetIndex_, sceneIndex_;
    std::unordered_map<std::string, std::vector<std::size_t>> assetLabels_, sceneLabels_;
};

// The `.hash` file beside a catalog: the catalog's SHA-256 on the first line and, when signed,
// "ed25519 <base64 signature over the catalog bytes>" on the second.
struct CatalogHashFile {
    std::string sha256;
    std::optional<std::string> signature;

    static CatalogHashFile Parse(std::string_view text, std::string_view source);
    std::string ToText() const;
};

// The content settings packaged beside the catalogs in the runtime path (settings.json).
struct CatalogRef {
    std::string id;
    std::string file;       // packaged catalog, relative to the runtime path
    std::string remoteUrl;  // remote catalog (.json); its .hash lies beside it; empty: never updated
    std::string RemoteHashUrl() const;
};

struct ContentSettings {
    std::vector<CatalogRef> catalogs;
    std::string catalogPublicKey;  // base64 Ed25519 key; set: remote catalogs must carry a valid signature
    int maxConcurrentRequests = 0;  // 0: leave the system's limit as it is

    static ContentSettings Parse(std::string_view text, std::string_view source);
    std::string ToJson() const;
};

inline constexpr std::string_view kSettingsFileName = "settings.json";

}  // namespace platform::content
