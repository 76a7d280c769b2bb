#include "platform/content/ContentSystem.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "platform/content/Bundle.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Fetcher.h"
#include "platform/content/Files.h"
#include "platform/content/Names.h"
#include "platform/content/Requests.h"
#include "platform/content/Worker.h"
#include "platform/http/WebRequest.h"

namespace platform::content {

using detail::Fetch;
using detail::Fetcher;
using detail::RequestQueue;
using detail::ValueOperation;

namespace {

constexpr std::int64_t kMaxCatalogBytes = std::int64_t{64} << 20;
constexpr std::int64_t kMaxHashBytes = 4096;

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
    std::shared_ptr<ValueOperation<void>> initializing;
    std::set<std::string> verifiedLocal;  // "<path>\n<sha256>"
};

State& S() {
    static State state;
    return state;
}

std::exception_ptr Error(std::string message) { return std::make_exception_ptr(ContentError(std::move(message))); }

std::string PublicKey() { return S().publicKeyOverride.empty() ? S().settings.catalogPublicKey : S().publicKeyOverride; }

std::string StoreDir() { return JoinPath(BundleCache::Instance().Root(), "catalogs"); }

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

std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

bool IsUrl(const std::string& id) { return id.rfind("http://", 0) == 0 || id.rfind("https://", 0) == 0; }

std::string ExpandLoadPath(const std::string& loadPath) {
    if (loadPath.rfind(kRuntimePathToken, 0) == 0)
        return ContentSystem::RuntimePath() + loadPath.substr(kRuntimePathToken.size());
    return loadPath;
}

// Where a bundle comes from once the location hook has had its say.
struct Source {
    bool remote = false;
    std::string id;  // URL, or local file path
};

Source ResolveSource(const BundleInfo& b) {
    Location location{b.name, ExpandLoadPath(b.loadPath)};
    std::string id = S().locationHook ? S().locationHook(location) : location.internalId;
    if (IsUrl(id)) return {true, id};
    if (id.rfind("file://", 0) == 0) id = id.substr(7);
    if (id.empty()) throw ContentError(fmt::format("bundle '{}' resolves to an empty location", b.name));
    return {false, id};
}

void RequireInitialized() {
    if (!S().initialized) throw ContentError("the content system is not initialised");
}

// Bundles (name and hash unique) that the keys depend on, over every catalog in use.
std::vector<BundleInfo> BundlesForKeys(const std::vector<std::string>& keys) {
    RequireInitialized();
    std::vector<BundleInfo> out;
    std::unordered_set<std::string> seen;
    for (const auto& key : keys)
        for (const auto& c : S().catalogs)
            for (const auto& name : c.catalog->BundlesForKey(key)) {
                const BundleInfo* b = c.catalog->FindBundle(name);
                if (seen.insert(b->name + "/" + b->sha256).second) out.push_back(*b);
            }
    if (out.empty()) throw ContentError(fmt::format("no asset, scene or label named {} in the catalogs", JoinKeys(keys)));
    return out;
}

// Makes a bundle available as a local file: verified once for local files, downloaded into the cache for
// remote ones. done(path, error) runs on the main thread. Returns a cancel function.
std::function<void()> AcquireBundle(const BundleInfo& b, std::function<void(std::string, std::exception_ptr)> done) {
    Source source;
    try {
        source = ResolveSource(b);
    } catch (...) {
        done({}, std::current_exception());
        return [] {};
    }
    auto& cache = BundleCache::Instance();
    if (!source.remote) {
        std::string key = source.id + "\n" + b.sha256;
        if (S().verifiedLocal.count(key)) {
            done(source.id, nullptr);
            return [] {};
        }
        auto cancelled = std::make_shared<bool>(false);
        Worker::RunThenOnMain(
            [b, path = source.id] {
                std::error_code ec;
                auto size = std::filesystem::file_size(path, ec);
                if (ec) throw ContentError(fmt::format("bundle '{}' cannot be read from '{}': {}", b.name, path, ec.message()));
                if (static_cast<std::int64_t>(size) != b.size)
                    throw ContentError(fmt::format("bundle '{}' at '{}' has {} bytes, the catalog says {}", b.name, path, size, b.size));
                std::string sha = Sha256::OfFile(path);
                if (sha != b.sha256)
                    throw ContentError(fmt::format("bundle '{}' at '{}' has SHA-256 {}, the catalog says {}", b.name, path, sha, b.sha256));
            },
            [cancelled, key, path = source.id, done](std::exception_ptr error) {
                if (*cancelled) return;
                if (!error) S().verifiedLocal.insert(key);
                done(path, error);
            });
        return [cancelled] { *cancelled = true; };
    }
    cache.Open();
    std::string path = cache.PathOf(b);
    if (cache.Contains(b)) {
        done(path, nullptr);
        return [] {};
    }
    auto [fetch, waiterId] = Fetcher::Instance().Join(b, source.id, [path, done](std::exception_ptr error) { done(path, error); });
    return [fetch = fetch, waiterId = waiterId] { Fetcher::Instance().Leave(fetch, waiterId); };
}

// ---- Initialise ----

struct InitResult {
    ContentSettings settings;
    std::vector<CatalogInUse> catalogs;
    std::vector<std::string> warnings;
};

InitResult ReadInstalledContent(const std::string& runtimePath, const std::string& storeDir, const std::string& keyOverride) {
    InitResult r;
    std::string settingsPath = JoinPath(runtimePath, std::string(kSettingsFileName));
    auto settingsText = ReadFileIfExists(settingsPath);
    if (!settingsText) throw ContentError(fmt::format("cannot read the content settings '{}': no such file", settingsPath));
    r.settings = ContentSettings::Parse(*settingsText, settingsPath);
    std::string key = keyOverride.empty() ? r.settings.catalogPublicKey : keyOverride;
    BundleCache::Instance().Open();
    for (const auto& ref : r.settings.catalogs) {
        std::string packagedPath = JoinPath(runtimePath, ref.file);
        std::string packaged = ReadWholeFile(packagedPath);
        std::string packagedSha = Sha256::OfBytes(packaged);
        CatalogInUse use{ref, nullptr, packagedSha};
        // An updated copy stands in for the packaged catalog it was updated from.
        std::string base = JoinPath(storeDir, ref.id);
        try {
            auto stored = ReadFileIfExists(base + ".json");
            auto hashText = ReadFileIfExists(base + ".hash");
            auto from = ReadFileIfExists(base + ".base");
            if (stored && hashText && from && *from == packagedSha) {
                CatalogHashFile hash = CatalogHashFile::Parse(*hashText, base + ".hash");
                std::string sha = Sha256::OfBytes(*stored);
                if (sha != hash.sha256) throw ContentError("its SHA-256 does not match its hash file");
                if (!key.empty() && (!hash.signature || !VerifySignature(key, *stored, *hash.signature)))
                    throw ContentError("its signature does not verify");
                auto catalog = std::make_shared<Catalog>(Catalog::Parse(*stored, base + ".json"));
                if (catalog->id != ref.id) throw ContentError(fmt::format("it has the id '{}'", catalog->id));
                use.catalog = catalog;
                use.sha256 = sha;
            } else if (stored || hashText || from) {
                for (const char* ext : {".json", ".hash", ".base"}) std::filesystem::remove(base + ext);
            }
        } catch (const std::exception& e) {
            r.warnings.push_back(fmt::format("the updated catalog '{}' was dropped: {}", ref.id, e.what()));
            for (const char* ext : {".json", ".hash", ".base"}) std::filesystem::remove(base + ext);
            use.catalog.reset();
            use.sha256 = packagedSha;
        }
        if (!use.catalog) {
            auto catalog = std::make_shared<Catalog>(Catalog::Parse(packaged, packagedPath));
            if (catalog->id != ref.id)
                throw FormatError(fmt::format("{}: has the id '{}', the settings say '{}'", packagedPath, catalog->id, ref.id));
            use.catalog = catalog;
        }
        r.catalogs.push_back(std::move(use));
    }
    return r;
}

// ---- Catalog update ----

struct Downloaded {
    std::string id;
    std::string text;
    std::string hashText;
};

// Verifies and parses downloaded catalogs (worker thread); throws for the first that fails.
std::vector<CatalogInUse> VerifyCatalogs(const std::vector<Downloaded>& downloads, const std::vector<CatalogRef>& refs,
                                         const std::string& key) {
    std::vector<CatalogInUse> out;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        const auto& d = downloads[i];
        const auto& ref = refs[i];
        CatalogHashFile hash = CatalogHashFile::Parse(d.hashText, ref.RemoteHashUrl());
        std::string sha = Sha256::OfBytes(d.text);
        if (sha != hash.sha256)
            throw ContentError(fmt::format("catalog '{}' from {} has SHA-256 {}, its hash file says {}", d.id, ref.remoteUrl, sha, hash.sha256));
        if (!key.empty()) {
            if (!hash.signature) throw ContentError(fmt::format("catalog '{}' from {} is not signed", d.id, ref.remoteUrl));
            if (!VerifySignature(key, d.text, *hash.signature))
                throw ContentError(fmt::format("the signature of catalog '{}' from {} does not verify", d.id, ref.remoteUrl));
        }
        auto catalog = std::make_shared<Catalog>(Catalog::Parse(d.text, ref.remoteUrl));
        if (catalog->id != d.id)
            throw FormatError(fmt::format("{}: has the id '{}', expected '{}'", ref.remoteUrl, catalog->id, d.id));
        out.push_back({ref, catalog, sha});
    }
    return out;
}

// ---- Operations with progress ----

class DownloadOperation : public ValueOperation<void> {
public:
    using ValueOperation::ValueOperation;
    std::int64_t total = 0;
    std::vector<std::shared_ptr<Fetch>> fetches;
    std::vector<std::pair<std::shared_ptr<Fetch>, std::uint64_t>> joined;
    std::size_t pending = 0;

    DownloadProgress Progress() const override {
        DownloadProgress p{total, 0, IsDone()};
        for (const auto& f : fetches) p.downloadedBytes += f->Downloaded();
        if (IsDone() && Status() == OperationStatus::Succeeded) p.downloadedBytes = total;
        return p;
    }
    float Percent() const override { return Progress().Percent(); }
    void LeaveAll() {
        auto all = std::move(joined);
        joined.clear();
        for (auto& [f, id] : all) Fetcher::Instance().Leave(f, id);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

std::string Location::ToString() const { return fmt::format("{} ({})", primaryKey, internalId); }

void SceneInstance::Activate() {
    if (activated) return;
    engine::Scenes::Load(builder, mode);
    activated = true;
}

std::string ContentSystem::RuntimePath() {
    return S().runtimePathSet ? S().runtimePath : JoinPath(engine::App::PackagedAssetsPath(), "content");
}

void ContentSystem::SetRuntimePath(std::string path) {
    S().runtimePath = std::move(path);
    S().runtimePathSet = true;
}

bool ContentSystem::IsInitialized() { return S().initialized; }

Handle<void> ContentSystem::Initialize() {
    auto op = NewOp<void>("Initialize");
    Handle<void> handle(op);
    if (S().initialized) {
        op->Succeed();
        return handle;
    }
    BundleCache::Instance().OpenInBackground();
    auto result = std::make_shared<InitResult>();
    Worker::RunThenOnMain(
        [result, runtime = RuntimePath(), store = StoreDir(), key = S().publicKeyOverride] {
            *result = ReadInstalledContent(runtime, store, key);
        },
        [op, result](std::exception_ptr error) {
            if (op->IsReleased()) return;
            if (error) return op->Fail(error);
            for (const auto& w : result->warnings) engine::Log::Warning(w);
            if (!S().initialized) {
                S().settings = std::move(result->settings);
                S().catalogs = std::move(result->catalogs);
                if (S().settings.maxConcurrentRequests > 0 && !S().limitSetByApp)
                    RequestQueue::Instance().SetLimit(S().settings.maxConcurrentRequests);
                S().initialized = true;
            }
            op->Succeed();
        });
    return handle;
}

Handle<std::vector<std::string>> ContentSystem::CheckForCatalogUpdates() {
    auto op = NewOp<std::vector<std::string>>("CheckForCatalogUpdates");
    try {
        RequireInitialized();
    } catch (...) {
        return Failed(op, std::current_exception());
    }
    Handle<std::vector<std::string>> handle(op);
    std::vector<CatalogInUse> remote;
    for (const auto& c : S().catalogs)
        if (!c.ref.remoteUrl.empty()) remote.push_back(c);
    if (remote.empty()) {
        op->value.emplace();
        op->Succeed();
        return handle;
    }
    struct Shared {
        std::vector<std::optional<bool>> changed;
        std::vector<std::shared_ptr<RequestQueue::Ticket>> tickets;
        std::size_t left;
    };
    auto shared = std::make_shared<Shared>();
    shared->changed.resize(remote.size());
    shared->left = remote.size();
    const auto& fs = Fetcher::Instance().Settings();
    for (std::size_t i = 0; i < remote.size(); ++i) {
        const auto c = remote[i];
        shared->tickets.push_back(detail::FetchText(
            c.ref.RemoteHashUrl(), kMaxHashBytes, fs.connectTimeout, fs.stallTimeout,
            [op, shared, c, i, remote](std::string body, std::exception_ptr error) {
                if (op->IsDone() || op->IsReleased()) return;
                try {
                    if (error) std::rethrow_exception(error);
                    shared->changed[i] = CatalogHashFile::Parse(body, c.ref.RemoteHashUrl()).sha256 != c.sha256;
                } catch (const std::exception& e) {
                    for (auto& t : shared->tickets) RequestQueue::Instance().Cancel(t);
                    return op->Fail(Error(fmt::format("checking catalog '{}' failed: {}", c.ref.id, e.what())));
                }
                op->SetPercent(1.0f - static_cast<float>(--shared->left) / static_cast<float>(remote.size()));
                if (shared->left) return;
                std::vector<std::string> ids;
                for (std::size_t k = 0; k < remote.size(); ++k)
                    if (*shared->changed[k]) ids.push_back(remote[k].ref.id);
                op->value = std::move(ids);
                op->Succeed();
            }));
    }
    op->onCancel = [shared] {
        for (auto& t : shared->tickets) RequestQueue::Instance().Cancel(t);
    };
    return handle;
}

Handle<std::vector<std::string>> ContentSystem::UpdateCatalogs(const std::vector<std::string>& ids, bool pruneCache) {
    auto op = NewOp<std::vector<std::string>>("UpdateCatalogs", JoinKeys(ids));
    Handle<std::vector<std::string>> handle(op);
    std::vector<CatalogRef> refs;
    try {
        RequireInitialized();
        for (const auto& id : ids) {
            auto it = std::find_if(S().catalogs.begin(), S().catalogs.end(), [&](const auto& c) { return c.ref.id == id; });
            if (it == S().catalogs.end()) throw ContentError(fmt::format("there is no catalog with the id '{}'", Printable(id)));
            if (it->ref.remoteUrl.empty()) throw ContentError(fmt::format("catalog '{}' has no remote location", id));
            if (std::none_of(refs.begin(), refs.end(), [&](const auto& r) { return r.id == id; })) refs.push_back(it->ref);
        }
    } catch (...) {
        op->Fail(std::current_exception());
        return handle;
    }
    struct Shared {
        std::vector<Downloaded> downloads;
        std::vector<std::shared_ptr<RequestQueue::Ticket>> tickets;
        std::size_t left = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->downloads.resize(refs.size());
    shared->left = refs.size() * 2;
    std::size_t steps = shared->left + 2;

    auto finish = [op, refs, pruneCache, shared, steps] {
        auto verified = std::make_shared<std::vector<CatalogInUse>>();
        op->SetPercent(static_cast<float>(steps - 2) / static_cast<float>(steps));
        Worker::RunThenOnMain(
            [verified, shared, refs, key = PublicKey(), store = StoreDir(), packaged = S().catalogs] {
                *verified = VerifyCatalogs(shared->downloads, refs, key);
                std::filesystem::create_directories(store);
                for (std::size_t i = 0; i < verified->size(); ++i) {
                    const auto& d = shared->downloads[i];
                    std::string base = JoinPath(store, d.id);
                    // The packaged catalog this copy stands in for: the hash of the packaged file.
                    auto it = std::find_if(packaged.begin(), packaged.end(), [&](const auto& c) { return c.ref.id == d.id; });
                    std::string packagedPath = JoinPath(ContentSystem::RuntimePath(), it->ref.file);
                    std::string from = Sha256::OfBytes(ReadWholeFile(packagedPath));
                    WriteFileAtomic(base + ".json", d.text);
                    WriteFileAtomic(base + ".hash", d.hashText);
                    WriteFileAtomic(base + ".base", from);
                }
            },
            [op, verified, pruneCache, refs](std::exception_ptr error) {
                if (op->IsReleased()) return;
                if (error) return op->Fail(error);
                for (auto& v : *verified)
                    for (auto& c : S().catalogs)
                        if (c.ref.id == v.ref.id) c = v;
                std::vector<std::string> updated;
                for (const auto& r : refs) updated.push_back(r.id);
                if (!pruneCache) {
                    op->value = std::move(updated);
                    return op->Succeed();
                }
                std::vector<BundleInfo> keep;
                for (const auto& c : S().catalogs)
                    for (const auto& b : c.catalog->bundles) keep.push_back(b);
                Worker::RunThenOnMain([keep] { BundleCache::Instance().Open(); BundleCache::Instance().Clean(keep); },
                                      [op, updated](std::exception_ptr error) {
                                          if (op->IsReleased()) return;
                                          if (error) return op->Fail(error);
                                          op->value = updated;
                                          op->Succeed();
                                      });
            });
    };
    if (refs.empty()) {
        finish();
        return handle;
    }
    const auto& fs = Fetcher::Instance().Settings();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        shared->downloads[i].id = refs[i].id;
        auto onPart = [op, shared, finish, steps, i, id = refs[i].id](bool isHash) {
            return [op, shared, finish, steps, i, id, isHash](std::string body, std::exception_ptr error) {
                if (op->IsDone() || op->IsReleased()) return;
                if (error) {
                    for (auto& t : shared->tickets) RequestQueue::Instance().Cancel(t);
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        return op->Fail(Error(fmt::format("updating catalog '{}' failed: {}", id, e.what())));
                    }
                }
                (isHash ? shared->downloads[i].hashText : shared->downloads[i].text) = std::move(body);
                --shared->left;
                op->SetPercent(static_cast<float>(steps - 2 - shared->left) / static_cast<float>(steps));
                if (shared->left == 0) finish();
            };
        };
        shared->tickets.push_back(detail::FetchText(refs[i].RemoteHashUrl(), kMaxHashBytes, fs.connectTimeout, fs.stallTimeout, onPart(true)));
        shared->tickets.push_back(detail::FetchText(refs[i].remoteUrl, kMaxCatalogBytes, fs.connectTimeout, fs.stallTimeout, onPart(false)));
    }
    op->onCancel = [shared] {
        for (auto& t : shared->tickets) RequestQueue::Instance().Cancel(t);
    };
    return handle;
}

Handle<std::int64_t> ContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
    auto op = NewOp<std::int64_t>("GetDownloadSize", JoinKeys(keys));
    Handle<std::int64_t> handle(op);
    try {
        auto bundles = BundlesForKeys(keys);
        auto& cache = BundleCache::Instance();
        cache.Open();
        std::int64_t size = 0;
        for (const auto& b : bundles)
            if (ResolveSource(b).remote && !cache.Contains(b)) size += b.size;
        op->value = size;
        op->Succeed();
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

Handle<void> ContentSystem::DownloadDependencies(const std::vector<std::string>& keys) {
    auto op = std::make_shared<DownloadOperation>("DownloadDependencies", JoinKeys(keys));
    Handle<void> handle(op);
    try {
        auto bundles = BundlesForKeys(keys);
        auto& cache = BundleCache::Instance();
        cache.Open();
        std::vector<std::pair<BundleInfo, std::string>> needed;
        for (const auto& b : bundles) {
            Source source = ResolveSource(b);
            if (source.remote && !cache.Contains(b)) needed.emplace_back(b, source.id);
        }
        for (const auto& [b, url] : needed) op->total += b.size;
        op->pending = needed.size();
        if (needed.empty()) {
            op->Succeed();
            return handle;
        }
        std::weak_ptr<DownloadOperation> weak = op;
        for (const auto& [b, url] : needed) {
            auto joined = Fetcher::Instance().Join(b, url, [weak](std::exception_ptr error) {
                auto op = weak.lock();
                if (!op || op->IsDone() || op->IsReleased()) return;
                if (error) {
                    op->LeaveAll();
                    return op->Fail(error);
                }
                if (--op->pending == 0) {
                    op->joined.clear();
                    op->Succeed();
                }
            });
            if (op->IsDone()) break;  // joined a fetch that ended at once
            op->fetches.push_back(joined.first);
            op->joined.push_back(joined);
        }
        op->onCancel = [weak] {
            if (auto op = weak.lock()) op->LeaveAll();
        };
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

namespace {

struct AssetRef {
    AssetInfo asset;
    BundleInfo bundle;
};

std::vector<AssetRef> AssetsForKeys(const std::vector<std::string>& keys) {
    RequireInitialized();
    std::vector<AssetRef> out;
    std::unordered_set<std::string> seen;
    for (const auto& key : keys)
        for (const auto& c : S().catalogs)
            for (const auto& k : c.catalog->AssetsForKey(key))
                if (seen.insert(k).second) {
                    const AssetInfo* a = c.catalog->FindAsset(k);
                    out.push_back({*a, *c.catalog->FindBundle(a->bundle)});
                }
    return out;
}

Asset MakeAsset(const AssetInfo& info, std::vector<std::uint8_t> bytes) {
    return Asset{info.key, AssetNameOf(info.key), info.type, std::move(bytes)};
}

}  // namespace

Handle<Asset> ContentSystem::LoadAsset(const std::string& key) {
    auto op = NewOp<Asset>("LoadAsset", key);
    Handle<Asset> handle(op);
    try {
        RequireInitialized();
        std::optional<AssetRef> ref;
        for (const auto& c : S().catalogs)
            if (const AssetInfo* a = c.catalog->FindAsset(key)) {
                ref = AssetRef{*a, *c.catalog->FindBundle(a->bundle)};
                break;
            }
        if (!ref) throw ContentError(fmt::format("no asset named '{}' in the catalogs", Printable(key)));
        std::weak_ptr<ValueOperation<Asset>> weak = op;
        auto cancel = AcquireBundle(ref->bundle, [weak, ref = *ref](std::string path, std::exception_ptr error) {
            auto op = weak.lock();
            if (!op || op->IsReleased() || op->IsDone()) return;
            if (error) return op->Fail(error);
            op->SetPercent(0.5f);
            auto bytes = std::make_shared<std::vector<std::uint8_t>>();
            Worker::RunThenOnMain([bytes, path, ref] { *bytes = BundleReader(path).Read(ref.asset.key); },
                                  [weak, bytes, ref](std::exception_ptr error) {
                                      auto op = weak.lock();
                                      if (!op || op->IsReleased() || op->IsDone()) return;
                                      if (error) return op->Fail(error);
                                      op->value = MakeAsset(ref.asset, std::move(*bytes));
                                      op->Succeed();
                                  });
        });
        if (!op->IsDone()) op->onCancel = cancel;
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

Handle<std::vector<Asset>> ContentSystem::LoadAssets(const std::vector<std::string>& keys, std::function<void(const Asset&)> perAsset) {
    auto op = NewOp<std::vector<Asset>>("LoadAssets", JoinKeys(keys));
    Handle<std::vector<Asset>> handle(op);
    try {
        auto refs = AssetsForKeys(keys);
        if (refs.empty() && keys.empty()) {
            // Nothing asked for: nothing to load, and nothing failed.
            op->value.emplace();
            op->Succeed();
            return handle;
        }
        if (refs.empty()) throw ContentError(fmt::format("no asset named {} (or carrying it as a label) in the catalogs", JoinKeys(keys)));
        // One read per bundle, in the order the bundles are first needed.
        std::vector<std::pair<BundleInfo, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
                return g.first.name == refs[i].bundle.name && g.first.sha256 == refs[i].bundle.sha256;
            });
            if (it == groups.end()) it = groups.insert(groups.end(), {refs[i].bundle, {}});
            it->second.push_back(i);
        }
        struct Shared {
            std::vector<std::optional<Asset>> loaded;
            std::size_t left;
            std::vector<std::function<void()>> cancels;
        };
        auto shared = std::make_shared<Shared>();
        shared->loaded.resize(refs.size());
        shared->left = refs.size();
        std::weak_ptr<ValueOperation<std::vector<Asset>>> weak = op;
        auto total = refs.size();
        for (const auto& [bundle, indexes] : groups) {
            auto cancel = AcquireBundle(bundle, [weak, shared, refs, indexes, perAsset, total](std::string path, std::exception_ptr error) {
                auto op = weak.lock();
                if (!op || op->IsReleased() || op->IsDone()) return;
                if (error) return op->Fail(error);
                auto bytes = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
                Worker::RunThenOnMain(
                    [bytes, path, refs, indexes] {
                        BundleReader reader(path);
                        for (auto i : indexes) bytes->push_back(reader.Read(refs[i].asset.key));
                    },
                    [weak, bytes, shared, refs, indexes, perAsset, total](std::exception_ptr error) {
                        auto op = weak.lock();
                        if (!op || op->IsReleased() || op->IsDone()) return;
                        if (error) return op->Fail(error);
                        try {
                            for (std::size_t n = 0; n < indexes.size(); ++n) {
                                auto i = indexes[n];
                                shared->loaded[i] = MakeAsset(refs[i].asset, std::move((*bytes)[n]));
                                --shared->left;
                                op->SetPercent(1.0f - static_cast<float>(shared->left) / static_cast<float>(total));
                                if (perAsset) perAsset(*shared->loaded[i]);
                                if (op->IsReleased()) return;
                            }
                        } catch (...) {
                            return op->Fail(std::current_exception());
                        }
                        if (shared->left) return;
                        std::vector<Asset> all;
                        for (auto& a : shared->loaded) all.push_back(std::move(*a));
                        op->value = std::move(all);
                        op->Succeed();
                    });
            });
            shared->cancels.push_back(cancel);
            if (op->IsDone()) break;
        }
        if (!op->IsDone())
            op->onCancel = [shared] {
                for (auto& c : shared->cancels) c();
            };
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

Handle<SceneInstance> ContentSystem::LoadScene(const std::string& key, engine::LoadMode mode, bool activateOnLoad, int priority) {
    auto op = NewOp<SceneInstance>("LoadScene", key);
    Handle<SceneInstance> handle(op);
    try {
        RequireInitialized();
        std::optional<std::pair<SceneInfo, BundleInfo>> ref;
        for (const auto& c : S().catalogs)
            if (const SceneInfo* s = c.catalog->FindScene(key)) {
                ref.emplace(*s, *c.catalog->FindBundle(s->bundle));
                break;
            }
        if (!ref) throw ContentError(fmt::format("no scene named '{}' in the catalogs", Printable(key)));
        std::weak_ptr<ValueOperation<SceneInstance>> weak = op;
        auto cancel = AcquireBundle(ref->second, [weak, scene = ref->first, mode, activateOnLoad, priority](std::string path, std::exception_ptr error) {
            auto op = weak.lock();
            if (!op || op->IsReleased() || op->IsDone()) return;
            if (error) return op->Fail(error);
            op->SetPercent(0.5f);
            Worker::RunThenOnMain(
                [path, scene] {
                    BundleReader reader(path);
                    auto bytes = reader.Read(scene.key);
                    auto j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
                    if (!j.is_object() || !j.contains("builder"))
                        throw ContentError(fmt::format("bundle '{}' holds no scene description for '{}'", path, scene.key));
                },
                [weak, scene, mode, activateOnLoad](std::exception_ptr error) {
                    auto op = weak.lock();
                    if (!op || op->IsReleased() || op->IsDone()) return;
                    if (error) return op->Fail(error);
                    try {
                        if (!engine::Scenes::HasBuilder(scene.builder))
                            throw ContentError(fmt::format("scene '{}' names the builder '{}', which is not registered", scene.key, scene.builder));
                        SceneInstance instance{scene.key, scene.builder, mode, false};
                        if (activateOnLoad) instance.Activate();
                        op->value = std::move(instance);
                    } catch (...) {
                        return op->Fail(std::current_exception());
                    }
                    op->Succeed();
                },
                priority);
        });
        if (!op->IsDone()) op->onCancel = cancel;
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

void ContentSystem::SetRequestHook(RequestHook hook) { RequestQueue::Instance().SetHook(std::move(hook)); }
void ContentSystem::SetLocationHook(LocationHook hook) { S().locationHook = std::move(hook); }
void ContentSystem::SetFailureHook(FailureHook hook) { S().failureHook = std::move(hook); }

void ContentSystem::SetMaxConcurrentRequests(int limit) {
    S().limitSetByApp = true;
    RequestQueue::Instance().SetLimit(limit);
}
int ContentSystem::MaxConcurrentRequests() { return RequestQueue::Instance().Limit(); }
int ContentSystem::ActiveRequests() { return RequestQueue::Instance().Active(); }

void ContentSystem::SetRequestTimeouts(double connectSeconds, double stallSeconds) {
    Fetcher::Instance().SetSettings({connectSeconds, stallSeconds});
}

void ContentSystem::SetCatalogPublicKey(std::string publicKey) { S().publicKeyOverride = std::move(publicKey); }

std::vector<const Catalog*> ContentSystem::Catalogs() {
    std::vector<const Catalog*> out;
    for (const auto& c : S().catalogs) out.push_back(c.catalog.get());
    return out;
}

void ContentSystem::Reset() {
    Fetcher::Instance().Reset();
    RequestQueue::Instance().Reset();
    Fetcher::Instance().SetSettings({});
    S() = State{};
    BundleCache::Instance().Close();
}

void ContentSystem::ReportFailure(detail::Operation& op, std::exception_ptr error) {
    OperationHandle handle(op.shared_from_this());
    if (S().failureHook) {
        try {
            S().failureHook(handle, error);
        } catch (const std::exception& e) {
            engine::Log::Error(fmt::format("the content failure hook threw: {}", e.what()));
        }
        return;
    }
    std::string what = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    engine::Log::Error(fmt::format("Content operation failed: {}: {}", handle.ToString(), what));
}

}  // namespace platform::content
