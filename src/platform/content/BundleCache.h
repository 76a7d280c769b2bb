#pragma once
// The cache of downloaded bundles in the persistent-data folder.
//
// Layout under Root(): bundles/<bundle name>/<sha256> holds a verified bundle, and
// bundles/<bundle name>/<sha256>.part a partial download. Names are checked before any path is built.
// Thread-safe.
#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/content/Catalog.h"

namespace platform::content {

class BundleCache {
public:
    static BundleCache& Instance();
    // Name of the ready flag, as log lines show it.
    static constexpr const char* kReadyFlagName = "BundleCache.IsReady";

    // Opens the cache (creates its folders, removes leftover temp files) and raises the ready flag.
    // Idempotent. Throws ContentError when the folder cannot be made.
    void Open();
    // Opens on a worker thread; IsReady() turns true when done. Open() waits for it.
    void OpenInBackground();
    static bool IsReady();
    // Lowers the ready flag and forgets the root, so a test can re-open it after changing the data folder.
    void CloseForTesting();

    // <persistent-data>/content unless set; takes effect at the next Open().
    void SetRoot(std::string root);
    std::string Root() const;

    std::string PathOf(const BundleInfo& bundle) const;
    std::string PartPathOf(const BundleInfo& bundle) const;
    // A verified copy of this bundle (name and hash) is in the cache.
    bool Contains(const BundleInfo& bundle) const;
    // Bytes of the partial download, 0 when there is none.
    std::int64_t PartSize(const BundleInfo& bundle) const;

    // Moves the partial download into place after checking its size and SHA-256 (knownSha: a digest
    // already computed over the whole part file). On a mismatch the part file is deleted and
    // ContentError names the bundle and what differed.
    void Commit(const BundleInfo& bundle, std::optional<std::string> knownSha = std::nullopt);
    void DiscardPart(const BundleInfo& bundle);

    // Removes every cached or partial bundle that is not in keep; returns the removed files' names
    // ("<bundle>/<sha256>").
    std::vector<std::string> Clean(const std::vector<BundleInfo>& keep);
    // Every cached bundle as "<bundle>/<sha256>" (tests, tools).
    std::vector<std::string> List() const;

private:
    BundleCache() = default;
    std::string BundlesDir() const;
    void OpenLocked();

    mutable std::mutex mutex_;
    std::string root_;
    bool rootSet_ = false;
    std::string openedRoot_;  // Root() as of Open(), kept so lookups need no folder checks
    std::future<void> opening_;
    static std::atomic<bool> ready_;
};

}  // namespace platform::content
