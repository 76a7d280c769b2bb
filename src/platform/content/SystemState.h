#pragma once
// State and helpers shared by the content system's operation families (ContentSystem.cpp, CatalogOps.cpp,
// DownloadOps.cpp, LoadOps.cpp). Main thread only. Not part of the public surface.
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/content/ContentSystem.h"
#include "platform/content/Requests.h"

namespace platform::content::detail {

struct CatalogInUse {
    CatalogRef ref;
    std::shared_ptr<const Catalog> catalog;
    std::string sha256;  // of the catalog bytes in use
};

struct State {
    std::string runtimePath;
    bool runtimePathSet = false;
    bool initialized = false;
    ContentSettings settings;
    std::vector<CatalogInUse> catalogs;
    LocationHook locationHook;
    FailureHook failureHook;
    bool limitSetByApp = false;
    std::string publicKeyOverride;
    std::set<std::string> verifiedLocal;  // "<path>\n<sha256>"
};

State& S();

std::exception_ptr ErrorOf(std::string message);
std::string PublicKey();
// Folder of the updated catalogs in the bundle cache.
std::string StoreDir();
std::string JoinKeys(const std::vector<std::string>& keys);
void RequireInitialized();

template <class T>
std::shared_ptr<ValueOperation<T>> NewOp(std::string kind, std::string detail = {}) {
    return std::make_shared<ValueOperation<T>>(std::move(kind), std::move(detail));
}

template <class T>
Handle<T> Failed(std::shared_ptr<ValueOperation<T>> op, std::exception_ptr error) {
    Handle<T> handle(op);
    op->Fail(error);
    return handle;
}

// Where a bundle comes from once the location hook has had its say.
struct Source {
    bool remote = false;
    std::string id;  // URL, or local file path
};
Source ResolveSource(const BundleInfo& b);

// Bundles (name and hash unique) that the keys depend on, over every catalog in use.
std::vector<BundleInfo> BundlesForKeys(const std::vector<std::string>& keys);

void CancelAll(const std::vector<std::shared_ptr<RequestQueue::Ticket>>& tickets);

}  // namespace platform::content::detail
