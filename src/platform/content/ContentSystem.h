#pragma once
// The content-delivery system: catalogs of bundles, their download into the bundle cache, and loading of
// assets and scenes from them.
//
//   auto init = ContentSystem::Initialize();          // packaged settings and catalogs of RuntimePath()
//   co_await init;                                      // in a task; or poll init.IsDone() per frame
//   auto size = ContentSystem::GetDownloadSize({"Loading"});
//   auto dl = ContentSystem::DownloadDependencies({"Local", "Loading"});
//   auto asset = ContentSystem::LoadAsset("Assets/Res/Main.dll.bytes");
//
// Everything here is called on the main thread; operations finish on the main thread. Keys are asset keys,
// scene keys or labels; an operation on several keys takes the union of what they name and fails only
// when none of them names anything. Handles are described in Handle.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scenes.h"
#include "platform/content/BundleCache.h"
#include "platform/content/Catalog.h"
#include "platform/content/Handle.h"

namespace platform::http {
class WebRequest;
}

namespace platform::content {

// A place content is loaded from: for a bundle its name (primary key) and load path (internal id).
struct Location {
    std::string primaryKey;
    std::string internalId;
    std::string ToString() const;
};

struct Asset {
    std::string key;
    std::string name;  // file name without folder and last extension: ".../GameMain.dll.bytes" -> "GameMain.dll"
    std::string type;
    std::vector<std::uint8_t> bytes;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

struct SceneInstance {
    std::string key;
    std::string builder;
    engine::LoadMode mode = engine::LoadMode::Single;
    bool activated = false;
    // Builds the scene now when it was loaded without activation; nothing when it is active already.
    void Activate();
};

using RequestHook = std::function<void(http::WebRequest& request)>;
using LocationHook = std::function<std::string(const Location& location)>;
using FailureHook = std::function<void(const OperationHandle& handle, std::exception_ptr error)>;

class ContentSystem {
public:
    // --- Setup ---
    // Folder of the packaged settings, catalogs and local bundles: <packaged-assets>/content unless set.
    static std::string RuntimePath();
    static void SetRuntimePath(std::string path);

    // Reads settings.json and the catalogs of the runtime path (or their updated copies in the cache) and
    // opens the bundle cache. Succeeds at once when already initialised; may be retried after a failure.
    static Handle<void> Initialize();
    static bool IsInitialized();

    // --- Catalogs ---
    // Ids of the catalogs whose remote .hash differs from the catalog in use, in settings order.
    static Handle<std::vector<std::string>> CheckForCatalogUpdates();
    // Downloads, verifies (SHA-256 against its .hash, signature when a public key is set) and stores the
    // catalogs, then uses them; all or none. pruneCache: removes cached bundles no catalog in use names.
    // Result: the ids updated.
    static Handle<std::vector<std::string>> UpdateCatalogs(const std::vector<std::string>& ids, bool pruneCache);

    // --- Bundles ---
    // Bytes of the remote bundles the keys depend on that are not in the cache yet.
    static Handle<std::int64_t> GetDownloadSize(const std::vector<std::string>& keys);
    // Brings every bundle the keys depend on into the cache; GetDownloadProgress() follows the bytes.
    static Handle<void> DownloadDependencies(const std::vector<std::string>& keys);

    // --- Loading ---
    static Handle<Asset> LoadAsset(const std::string& key);
    // Loads every asset the keys name; perAsset runs on the main thread as each one is loaded. No keys: succeeds
    // at once with no assets.
    static Handle<std::vector<Asset>> LoadAssets(const std::vector<std::string>& keys,
                                                 std::function<void(const Asset&)> perAsset = {});
    // Loads the scene's bundle and, with activateOnLoad, builds the scene through the builder it names.
    // Higher priorities are read first when loads wait for the worker threads.
    static Handle<SceneInstance> LoadScene(const std::string& key, engine::LoadMode mode = engine::LoadMode::Single,
                                           bool activateOnLoad = true, int priority = 100);

    static void Release(OperationHandle& handle) { handle.Release(); }

    // --- Hooks and limits ---
    // Sees every web request (catalog hash, catalog, bundle) right before it is sent; may change its URL.
    static void SetRequestHook(RequestHook hook);
    // Maps each bundle location to the id it is loaded from: an http(s) URL downloads into the cache;
    // anything else is a local file path (file:// allowed). Without a hook the load path is used.
    static void SetLocationHook(LocationHook hook);
    // Receives every failed operation; default: one error line on the engine log. Empty restores the default.
    static void SetFailureHook(FailureHook hook);
    // Most content web requests at once, process-wide; 0: no limit. Others wait in order.
    static void SetMaxConcurrentRequests(int limit);
    static int MaxConcurrentRequests();
    // A transfer that moves no byte for stallSeconds fails; connectSeconds bounds connecting.
    static void SetRequestTimeouts(double connectSeconds, double stallSeconds);
    // Overrides the catalog public key of the settings ("" means: use the settings' key).
    static void SetCatalogPublicKey(std::string publicKey);

    // --- Introspection ---
    static std::vector<const Catalog*> Catalogs();
    // Content web requests holding a slot now (a transfer whose body has arrived no longer does).
    static int ActiveRequests();

    // Forgets catalogs, hooks, limits and open operations' bookkeeping; closes the bundle cache.
    static void ResetForTesting();

private:
    // A failing operation hands its failure to the failure hook (or the log) through here.
    friend class detail::Operation;
    static void ReportFailure(detail::Operation& op, std::exception_ptr error);
};

}  // namespace platform::content
