// Catalog check and update.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "engine/tasks/FanIn.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Fetcher.h"
#include "platform/content/Files.h"
#include "platform/content/Names.h"
#include "platform/content/Requests.h"
#include "platform/content/SystemState.h"
#include "platform/content/Worker.h"

namespace platform::content {

using detail::CatalogInUse;
using detail::ErrorOf;
using detail::Fetcher;
using detail::NewOp;
using detail::RequestQueue;
using detail::S;
using detail::ValueOperation;
using engine::tasks::FanIn;

namespace {

// Size limits handed to FetchText for the two kinds of download: 64 << 20 is 67,108,864 bytes for
// a catalog, against 4096 for a hash file, which holds a line or two.
constexpr std::int64_t kMaxCatalogBytes = std::int64_t{64} << 20;
constexpr std::int64_t kMaxHashBytes = 4096;

using Tickets = std::vector<std::shared_ptr<RequestQueue::Ticket>>;
using IdsOperation = std::shared_ptr<ValueOperation<std::vector<std::string>>>;

// One slot for each requested catalog, at the same index as its CatalogRef. The fetch callbacks
// fill the slots, and the worker reads them once both texts of each slot have arrived.
struct Downloaded {
    std::string id;
    // The catalog exactly as received. The hash and the signature are computed over these bytes,
    // and the same bytes are stored, so they must not be reformatted on the way.
    std::string text;
    std::string hashText;
};

// Verifies and parses downloaded catalogs (worker thread); throws for the first that fails.
std::vector<CatalogInUse> VerifyCatalogs(const std::vector<Downloaded>& downloads, const std::vector<CatalogRef>& refs,
                                         const std::string& key) {
    // `downloads` and `refs` are parallel: entry i of one belongs to entry i of the other.
    // UpdateCatalogs creates both with the same length.
    std::vector<CatalogInUse> out;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        const auto& d = downloads[i];
        const auto& ref = refs[i];
        CatalogHashFile hash = CatalogHashFile::Parse(d.hashText, ref.RemoteHashUrl());
        std::string sha = Sha256::OfBytes(d.text);
        if (sha != hash.sha256)
            throw ContentError(fmt::format("catalog '{}' from {} has SHA-256 {}, its hash file says {}", d.id, ref.remoteUrl, sha, hash.sha256));
        // A configured public key makes the signature mandatory. With an empty key the SHA-256
        // comparison is the one check on the bytes, and a signature in the hash file is ignored.
        if (!key.empty()) {
            if (!hash.signature) throw ContentError(fmt::format("catalog '{}' from {} is not signed", d.id, ref.remoteUrl));
            if (!VerifySignature(key, d.text, *hash.signature))
                throw ContentError(fmt::format("the signature of catalog '{}' from {} does not verify", d.id, ref.remoteUrl));
        }
        // Parsing waits until the hash and, where required, the signature have matched, so the
        // JSON reader sees bytes that passed those checks.
        auto catalog = std::make_shared<Catalog>(Catalog::Parse(d.text, ref.remoteUrl));
        // UseUpdated and the store both go by id, so a URL that serves some other valid catalog
        // has to fail here.
        if (catalog->id != d.id)
            throw FormatError(fmt::format("{}: has the id '{}', expected '{}'", ref.remoteUrl, catalog->id, d.id));
        // `sha` becomes the hash of the catalog in use, which the next CheckForCatalogUpdates
        // compares with the remote hash file.
        out.push_back({ref, catalog, sha});
    }
    return out;
}

// Worker thread: verifies the downloads and stores them beside the hash of the packaged catalog each one
// stands in for.
std::vector<CatalogInUse> VerifyAndStore(const std::vector<Downloaded>& downloads, const std::vector<CatalogRef>& refs,
                                         const std::string& key, const std::string& store,
                                         const std::vector<CatalogInUse>& packaged) {
    // The whole batch is verified before the first write: if the second of three catalogs fails,
    // the exception leaves here and none of the three is stored.
    auto verified = VerifyCatalogs(downloads, refs, key);
    std::filesystem::create_directories(store);
    for (std::size_t i = 0; i < verified.size(); ++i) {
        const auto& d = downloads[i];
        // The id is the file stem, so the catalog "main" gets main.json, main.hash and main.base
        // in the store folder.
        std::string base = JoinPath(store, d.id);
        // The packaged catalog this copy stands in for: the hash of the packaged file.
        auto it = std::find_if(packaged.begin(), packaged.end(), [&](const auto& c) { return c.ref.id == d.id; });
        // `packaged` must hold an entry for each downloaded id. It does because UpdateCatalogs
        // takes its refs from the same catalog list.
        std::string packagedPath = JoinPath(ContentSystem::RuntimePath(), it->ref.file);
        // Hashed from the file on disk, not taken from the entry's sha256: after an earlier update
        // that entry describes the downloaded catalog, not the packaged one.
        std::string from = Sha256::OfBytes(ReadWholeFile(packagedPath));
        WriteFileAtomic(base + ".json", d.text);
        WriteFileAtomic(base + ".hash", d.hashText);
        WriteFileAtomic(base + ".base", from);
    }
    return verified;
}

// Main thread, once the update is stored: uses the new catalogs, then prunes the cache when asked.
void UseUpdated(const IdsOperation& op, std::vector<CatalogInUse> verified, const std::vector<CatalogRef>& refs, bool pruneCache) {
    // Entries are replaced in place, so the order of the catalogs stays as it was and those not
    // updated are untouched.
    for (auto& v : verified)
        for (auto& c : S().catalogs)
            if (c.ref.id == v.ref.id) c = v;
    std::vector<std::string> updated;
    for (const auto& r : refs) updated.push_back(r.id);
    if (!pruneCache) {
        op->value = std::move(updated);
        return op->Succeed();
    }
    // Collected after the swap and over all catalogs in use, not just the updated ones. Otherwise
    // the bundles of a catalog that was not part of this update would be missing from the keep
    // list.
    std::vector<BundleInfo> keep;
    for (const auto& c : S().catalogs)
        for (const auto& b : c.catalog->bundles) keep.push_back(b);
    // The cache work runs on the worker with its own copy of the list, so it never reads S(). The
    // operation finishes after the cleaning, and an error there fails it although the new catalogs
    // are already in use.
    Worker::RunThenOnMain([keep] { BundleCache::Instance().Open(); BundleCache::Instance().Clean(keep); },
                          [op, updated](std::exception_ptr error) {
                              if (op->IsReleased()) return;
                              if (error) return op->Fail(error);
                              op->value = updated;
                              op->Succeed();
                          });
}

}  // namespace

// Fetches just the small hash file of each catalog that has a remote URL and reports the ids whose
// hash differs from the one in use. It neither downloads nor replaces a catalog; that is left to
// UpdateCatalogs.
Handle<std::vector<std::string>> ContentSystem::CheckForCatalogUpdates() {
    auto op = NewOp<std::vector<std::string>>("CheckForCatalogUpdates");
    try {
        detail::RequireInitialized();
    } catch (...) {
        return detail::Failed(op, std::current_exception());
    }
    Handle<std::vector<std::string>> handle(op);
    // A copy of the entries, so the callbacks compare with the catalogs that were in use when the
    // check began.
    std::vector<CatalogInUse> remote;
    for (const auto& c : S().catalogs)
        if (!c.ref.remoteUrl.empty()) remote.push_back(c);
    // One flag per remote catalog, all false at first. The callbacks set them by index, so the
    // order in which replies arrive does not matter.
    auto changed = std::make_shared<std::vector<bool>>(remote.size());
    auto tickets = std::make_shared<Tickets>();
    auto fanIn = FanIn::Start(
        remote.size(),
        [op, changed, tickets, remote](std::exception_ptr error) {
            if (error) {
                // One failure fails the whole check, so the remaining downloads are of no more
                // use.
                detail::CancelAll(*tickets);
                return op->Fail(error);
            }
            std::vector<std::string> ids;
            // Walks the catalogs and not the replies, which gives the ids in catalog order.
            for (std::size_t k = 0; k < remote.size(); ++k)
                if ((*changed)[k]) ids.push_back(remote[k].ref.id);
            op->value = std::move(ids);
            op->Succeed();
        },
        [op](std::size_t left, std::size_t parts) {
            // With four remote catalogs and three still open this is 1 - 3/4 = 0.25.
            op->SetPercent(1.0f - static_cast<float>(left) / static_cast<float>(parts));
        });
    if (!fanIn->IsOpen()) return handle;  // no remote catalog
    const auto& fs = Fetcher::Instance().Settings();
    for (std::size_t i = 0; i < remote.size(); ++i) {
        const auto& c = remote[i];
        tickets->push_back(detail::FetchText(
            c.ref.RemoteHashUrl(), kMaxHashBytes, fs.connectTimeout, fs.stallTimeout,
            [fanIn, changed, c, i](std::string body, std::exception_ptr error) {
                // A reply can come in after another one has failed or the operation was cancelled;
                // it is dropped here.
                if (!fanIn->IsOpen()) return;
                // Rethrowing the download error inside the try sends it down the same path as a
                // malformed hash file, so both name the catalog in their message.
                try {
                    if (error) std::rethrow_exception(error);
                    (*changed)[i] = CatalogHashFile::Parse(body, c.ref.RemoteHashUrl()).sha256 != c.sha256;
                } catch (const std::exception& e) {
                    return fanIn->Arrive(ErrorOf(fmt::format("checking catalog '{}' failed: {}", c.ref.id, e.what())));
                }
                fanIn->Arrive();
            }));
    }
    // The fan-in is abandoned first, so a callback that cancelling sets off finds it closed and
    // returns.
    op->onCancel = [fanIn, tickets] {
        fanIn->Abandon();
        detail::CancelAll(*tickets);
    };
    return handle;
}

// Downloads the hash file and the catalog of each id, verifies and stores the batch on the worker,
// then swaps the new catalogs in on the main thread. It is all or nothing: one unknown id, failed
// download or failed check leaves the catalogs in use unchanged.
Handle<std::vector<std::string>> ContentSystem::UpdateCatalogs(const std::vector<std::string>& ids, bool pruneCache) {
    auto op = NewOp<std::vector<std::string>>("UpdateCatalogs", detail::JoinKeys(ids));
    Handle<std::vector<std::string>> handle(op);
    std::vector<CatalogRef> refs;
    try {
        detail::RequireInitialized();
        for (const auto& id : ids) {
            auto it = std::find_if(S().catalogs.begin(), S().catalogs.end(), [&](const auto& c) { return c.ref.id == id; });
            if (it == S().catalogs.end()) throw ContentError(fmt::format("there is no catalog with the id '{}'", Printable(id)));
            if (it->ref.remoteUrl.empty()) throw ContentError(fmt::format("catalog '{}' has no remote location", id));
            // A repeated id is dropped: {"main", "main"} gives one ref, hence two downloads and
            // one id in the result.
            if (std::none_of(refs.begin(), refs.end(), [&](const auto& r) { return r.id == id; })) refs.push_back(it->ref);
        }
    } catch (...) {
        op->Fail(std::current_exception());
        return handle;
    }
    // Steps: a hash file and a catalog per id, then verifying and storing them, then using them.
    const std::size_t steps = refs.size() * 2 + 2;
    auto downloads = std::make_shared<std::vector<Downloaded>>(refs.size());
    auto tickets = std::make_shared<Tickets>();
    auto fanIn = FanIn::Start(
        refs.size() * 2,
        [op, downloads, tickets, refs, pruneCache, steps](std::exception_ptr error) {
            if (error) {
                detail::CancelAll(*tickets);
                return op->Fail(error);
            }
            // With two ids there are 2 * 2 + 2 = 6 steps. Once the four downloads are in, progress
            // stands at 4/6, and the last two steps are the worker's and the swap.
            op->SetPercent(static_cast<float>(steps - 2) / static_cast<float>(steps));
            auto verified = std::make_shared<std::vector<CatalogInUse>>();
            // The key, the store folder and the catalog list are captured here, before the worker
            // starts, so the worker uses its own copies instead of reading shared state.
            Worker::RunThenOnMain(
                [verified, downloads, refs, key = detail::PublicKey(), store = detail::StoreDir(), packaged = S().catalogs] {
                    *verified = VerifyAndStore(*downloads, refs, key, store, packaged);
                },
                [op, verified, refs, pruneCache](std::exception_ptr error) {
                    // If the operation was released meanwhile, the verified files stay in the
                    // store but the catalogs in memory are not swapped.
                    if (op->IsReleased()) return;
                    if (error) return op->Fail(error);
                    UseUpdated(op, std::move(*verified), refs, pruneCache);
                });
        },
        [op, steps](std::size_t left, std::size_t) {
            // For two ids with three downloads open: (6 - 2 - 3) / 6, about 0.17.
            op->SetPercent(static_cast<float>(steps - 2 - left) / static_cast<float>(steps));
        });
    if (!fanIn->IsOpen()) return handle;  // no ids
    const auto& fs = Fetcher::Instance().Settings();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        (*downloads)[i].id = refs[i].id;
        // Makes the callbacks for both downloads of one catalog. They share slot i and differ in
        // the field they fill, so either may finish first.
        auto onPart = [fanIn, downloads, i, id = refs[i].id](bool isHash) {
            return [fanIn, downloads, i, id, isHash](std::string body, std::exception_ptr error) {
                if (!fanIn->IsOpen()) return;
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        return fanIn->Arrive(ErrorOf(fmt::format("updating catalog '{}' failed: {}", id, e.what())));
                    }
                }
                (isHash ? (*downloads)[i].hashText : (*downloads)[i].text) = std::move(body);
                fanIn->Arrive();
            };
        };
        tickets->push_back(detail::FetchText(refs[i].RemoteHashUrl(), kMaxHashBytes, fs.connectTimeout, fs.stallTimeout, onPart(true)));
        tickets->push_back(detail::FetchText(refs[i].remoteUrl, kMaxCatalogBytes, fs.connectTimeout, fs.stallTimeout, onPart(false)));
    }
    op->onCancel = [fanIn, tickets] {
        fanIn->Abandon();
        detail::CancelAll(*tickets);
    };
    return handle;
}

}  // namespace platform::content
