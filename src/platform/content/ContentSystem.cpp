// Settings, initialisation, hooks and the state the operation families share.
#include "platform/content/ContentSystem.h"

#include <fmt/format.h>

#include <filesystem>
#include <unordered_set>

#include "common/Error.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Fetcher.h"
#include "platform/content/Files.h"
#include "platform/content/Requests.h"
#include "platform/content/SystemState.h"
#include "platform/content/Worker.h"

namespace platform::content {

using detail::CatalogInUse;
using detail::Fetcher;
using detail::NewOp;
using detail::RequestQueue;
using detail::S;
using detail::StoreDir;

namespace detail {

// One State per process, built on first use and handed out by reference. No lock guards it here,
// so the worker half of Initialize gets copies of what it needs instead of calling this.
State& S() {
    static State state;
    return state;
}

std::exception_ptr ErrorOf(std::string message) { return std::make_exception_ptr(ContentError(std::move(message))); }

std::string PublicKey() { return S().publicKeyOverride.empty() ? S().settings.catalogPublicKey : S().publicKeyOverride; }

std::string StoreDir() { return JoinPath(BundleCache::Instance().Root(), "catalogs"); }

std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

namespace {

bool IsUrl(const std::string& id) { return id.rfind("http://", 0) == 0 || id.rfind("https://", 0) == 0; }

std::string ExpandLoadPath(const std::string& loadPath) {
    if (loadPath.rfind(kRuntimePathToken, 0) == 0)
        return ContentSystem::RuntimePath() + loadPath.substr(kRuntimePathToken.size());
    return loadPath;
}

}  // namespace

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

// Union over the keys and catalogs, in order of first meeting. A key that names nothing is passed
// over as long as another one yields a bundle; an empty key list fails like a list of unknown
// keys.
std::vector<BundleInfo> BundlesForKeys(const std::vector<std::string>& keys) {
    RequireInitialized();
    std::vector<BundleInfo> out;
    std::unordered_set<std::string> seen;
    for (const auto& key : keys)
        for (const auto& c : S().catalogs)
            for (const auto& name : c.catalog->BundlesForKey(key)) {
                const BundleInfo* b = c.catalog->FindBundle(name);
                // Name and hash together identify a bundle: two catalogs listing "ui" with the
                // same SHA-256 give one entry, with different ones two.
                if (seen.insert(b->name + "/" + b->sha256).second) out.push_back(*b);
            }
    if (out.empty()) throw ContentError(fmt::format("no asset, scene or label named {} in the catalogs", JoinKeys(keys)));
    return out;
}

void CancelAll(const std::vector<std::shared_ptr<RequestQueue::Ticket>>& tickets) {
    for (auto& t : tickets) RequestQueue::Instance().Cancel(t);
}

}  // namespace detail

namespace {

// ---- Initialise ----

struct InitResult {
    ContentSettings settings;
    std::vector<CatalogInUse> catalogs;
    std::vector<std::string> warnings;
};

// Works from its arguments and returns a fresh InitResult without touching S(), since Initialize
// hands it to the Worker. For each catalog of the settings it prefers a stored update that passes
// the checks and otherwise parses the packaged one.
InitResult ReadInstalledContent(const std::string& runtimePath, const std::string& storeDir, const std::string& keyOverride) {
    InitResult r;
    std::string settingsPath = JoinPath(runtimePath, std::string(kSettingsFileName));
    auto settingsText = ReadFileIfExists(settingsPath);
    if (!settingsText) throw ContentError(fmt::format("cannot read the content settings '{}': no such file", settingsPath));
    r.settings = ContentSettings::Parse(*settingsText, settingsPath);
    // The settings just parsed are used here rather than PublicKey(), because S().settings is
    // filled only after this returns.
    std::string key = keyOverride.empty() ? r.settings.catalogPublicKey : keyOverride;
    BundleCache::Instance().Open();
    for (const auto& ref : r.settings.catalogs) {
        std::string packagedPath = JoinPath(runtimePath, ref.file);
        std::string packaged = ReadWholeFile(packagedPath);
        std::string packagedSha = Sha256::OfBytes(packaged);
        CatalogInUse use{ref, nullptr, packagedSha};
        // An updated copy stands in for the packaged catalog it was updated from.
        std::string base = JoinPath(storeDir, ref.id);
        // A bad stored copy costs only that copy: the catch turns it into a warning and the
        // packaged catalog takes its place.
        try {
            auto stored = ReadFileIfExists(base + ".json");
            auto hashText = ReadFileIfExists(base + ".hash");
            auto from = ReadFileIfExists(base + ".base");
            // The .base file is compared with the SHA-256 of the packaged catalog. When the app
            // ships another packaged catalog the two differ, and the stored copy is deleted in the
            // else branch without a warning.
            if (stored && hashText && from && *from == packagedSha) {
                CatalogHashFile hash = CatalogHashFile::Parse(*hashText, base + ".hash");
                std::string sha = Sha256::OfBytes(*stored);
                if (sha != hash.sha256) throw ContentError("its SHA-256 does not match its hash file");
                // With a key set, a missing signature counts as a failed one. The signature covers
                // the catalog text itself, not its hash.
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
        // There is nothing left to fall back on at this point, so a parse error or a wrong id in
        // the packaged catalog fails the whole initialisation.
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

}  // namespace

std::string Location::ToString() const { return fmt::format("{} ({})", primaryKey, internalId); }

std::string ContentSystem::RuntimePath() {
    // A separate flag marks the path as set, so an empty path given by the app is used as it is
    // instead of the default.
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
    // The captures are taken now, on the calling thread, so a path or key changed while the read
    // runs does not affect it.
    Worker::RunThenOnMain(
        [result, runtime = RuntimePath(), store = StoreDir(), key = S().publicKeyOverride] {
            *result = ReadInstalledContent(runtime, store, key);
        },
        [op, result](std::exception_ptr error) {
            // A released operation drops what was read and leaves the shared state as it was, so a
            // later Initialize() can read everything again.
            if (op->IsReleased()) return;
            if (error) return op->Fail(error);
            for (const auto& w : result->warnings) engine::Log::Warning(w);
            // Two Initialize() calls may overlap, as the flag is set only here. The first to
            // arrive installs its result; the second just succeeds and keeps the state already in
            // use.
            if (!S().initialized) {
                S().settings = std::move(result->settings);
                S().catalogs = std::move(result->catalogs);
                // A limit set by the app beats the one in the settings, even when it was set
                // before initialisation; 0 or less in the settings changes nothing.
                if (S().settings.maxConcurrentRequests > 0 && !S().limitSetByApp)
                    RequestQueue::Instance().SetLimit(S().settings.maxConcurrentRequests);
                S().initialized = true;
            }
            op->Succeed();
        });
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
    // Borrowed pointers: they stay valid only while something holds the catalog, so do not keep
    // them across UpdateCatalogs or a reset.
    for (const auto& c : S().catalogs) out.push_back(c.catalog.get());
    return out;
}

void ContentSystem::ResetForTesting() {
    Fetcher::Instance().ResetForTesting();
    RequestQueue::Instance().ResetForTesting();
    Fetcher::Instance().SetSettings({});
    // Assigning a fresh State in place drops paths, hooks, catalogs and flags at once, while
    // references obtained from S() stay valid.
    S() = detail::State{};
    BundleCache::Instance().CloseForTesting();
}

// A hook that is set replaces the log line. If it throws, its own exception is logged and goes no
// further, and the original error is not logged.
void ContentSystem::ReportFailure(detail::Operation& op, std::exception_ptr error) {
    OperationHandle handle(op.shared_from_this());
    if (S().failureHook) {
        try {
            S().failureHook(handle, error);
        } catch (...) {
            engine::Log::Error(fmt::format("the content failure hook threw: {}",
                                           common::ExceptionText(std::current_exception())));
        }
        return;
    }
    engine::Log::Error(fmt::format("Content operation failed: {}: {}", handle.ToString(), common::ExceptionText(error)));
}

}  // namespace platform::content
