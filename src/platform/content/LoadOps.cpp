// Loading of assets and scenes from bundles.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "common/JsonText.h"
#include "engine/tasks/FanIn.h"
#include "platform/content/Bundle.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Fetcher.h"
#include "platform/content/Names.h"
#include "platform/content/SystemState.h"
#include "platform/content/Worker.h"

namespace platform::content {

using detail::Fetcher;
using detail::NewOp;
using detail::S;
using detail::ValueOperation;
using engine::tasks::FanIn;

namespace {

// Makes a bundle available as a local file: verified once for local files, downloaded into the cache for
// remote ones. done(path, error) runs on the main thread. Returns a cancel function.
std::function<void()> AcquireBundle(const BundleInfo& b, std::function<void(std::string, std::exception_ptr)> done) {
    detail::Source source;
    try {
        source = detail::ResolveSource(b);
    } catch (...) {
        // done runs before this function returns, as it also does below when the file is already
        // at hand. Callers must cope with the callback coming first and then receive a cancel
        // function that does nothing.
        done({}, std::current_exception());
        return [] {};
    }
    auto& cache = BundleCache::Instance();
    if (!source.remote) {
        // The hash is part of the key, so a bundle listed with a new hash at the same path is
        // checked again.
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
                // Comparing sizes costs no read, so a truncated or replaced file is usually caught
                // before the whole of it is hashed.
                if (static_cast<std::int64_t>(size) != b.size)
                    throw ContentError(fmt::format("bundle '{}' at '{}' has {} bytes, the catalog says {}", b.name, path, size, b.size));
                std::string sha = Sha256::OfFile(path);
                if (sha != b.sha256)
                    throw ContentError(fmt::format("bundle '{}' at '{}' has SHA-256 {}, the catalog says {}", b.name, path, sha, b.sha256));
            },
            [cancelled, key, path = source.id, done](std::exception_ptr error) {
                // Cancelling does not stop the worker job; it only drops the result. The flag is
                // set and read on the main thread, so it needs no lock. A cancelled check is not
                // remembered either, and the next load repeats it.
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
    // Cancelling only takes this waiter off the fetch. Other operations waiting for the same
    // bundle keep the transfer running.
    return [fetch = fetch, waiterId = waiterId] { Fetcher::Instance().Leave(fetch, waiterId); };
}

// The steps of loading from one bundle. Each runs only while the operation is still running (not done, not
// released): acquired (main thread, optional), read(path) on a worker thread, use on the main thread. A
// failure of acquiring or reading goes to fail, which fails the operation unless set.
template <class Op>
struct BundleSteps {
    std::function<void(Op&)> acquired;
    // Gets no operation because it runs off the main thread. What it reads travels to use through
    // a buffer that both lambdas capture.
    std::function<void(const std::string& path)> read;
    std::function<void(Op&)> use;
    // LoadAssets sets this to send the error to its fan-in instead of failing the operation
    // directly.
    std::function<void(Op&, std::exception_ptr)> fail;
    // Handed to the worker for the read step only; acquiring the bundle does not take it into
    // account.
    int priority = 0;
};

// Runs the steps for bundle; returns the cancel function of the acquisition.
template <class Op>
std::function<void()> AcquireThenRead(const BundleInfo& bundle, const std::shared_ptr<Op>& op, BundleSteps<Op> steps) {
    if (!steps.fail) steps.fail = [](Op& op, std::exception_ptr error) { op.Fail(error); };
    // Weak, so that no ownership cycle forms: the operation stores the cancel function in
    // onCancel, and that function can hold a fetch whose waiter leads back to this callback. Work
    // that outlives the operation finds lock() empty and drops its result.
    std::weak_ptr<Op> weak = op;
    return AcquireBundle(bundle, [weak, steps](std::string path, std::exception_ptr error) {
        auto op = weak.lock();
        if (!op || op->IsReleased() || op->IsDone()) return;
        if (error) return steps.fail(*op, error);
        if (steps.acquired) steps.acquired(*op);
        Worker::RunThenOnMain([read = steps.read, path] { read(path); },
                              [weak, steps](std::exception_ptr error) {
                                  auto op = weak.lock();
                                  // Checked a second time because the operation can be released or
                                  // fail while the worker is reading.
                                  if (!op || op->IsReleased() || op->IsDone()) return;
                                  if (error) return steps.fail(*op, error);
                                  steps.use(*op);
                              },
                              steps.priority);
    });
}

// Holds copies of the catalog entries, so the worker lambdas need not reach into the catalogs.
struct AssetRef {
    AssetInfo asset;
    BundleInfo bundle;
};

// Resolves keys in the order given and, within each key, in catalog order. An asset reached twice
// is kept once, at its first place: if "x" yields x and a label yields x and y, the result is x,
// y. A key that yields nothing adds nothing, and LoadAssets fails only when the whole list stays
// empty.
std::vector<AssetRef> AssetsForKeys(const std::vector<std::string>& keys) {
    detail::RequireInitialized();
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

// Progress of a load from a single bundle: 0.5 once the file is at hand, then 1 when the operation
// is done.
void HalfWay(detail::Operation& op) { op.SetPercent(0.5f); }

}  // namespace

void SceneInstance::Activate() {
    if (activated) return;
    engine::Scenes::Load(builder, mode);
    // Set after Load, so a Load that throws leaves the instance inactive and Activate can be
    // called again.
    activated = true;
}

// Errors raised inside the try block, such as an unknown key, reach the caller through the handle
// and not as an exception, which is why the handle is made first.
Handle<Asset> ContentSystem::LoadAsset(const std::string& key) {
    using Op = ValueOperation<Asset>;
    auto op = NewOp<Asset>("LoadAsset", key);
    Handle<Asset> handle(op);
    try {
        detail::RequireInitialized();
        std::optional<AssetRef> ref;
        // The first catalog that knows the key wins; later ones are not asked.
        for (const auto& c : S().catalogs)
            if (const AssetInfo* a = c.catalog->FindAsset(key)) {
                ref = AssetRef{*a, *c.catalog->FindBundle(a->bundle)};
                break;
            }
        if (!ref) throw ContentError(fmt::format("no asset named '{}' in the catalogs", Printable(key)));
        // Filled by read on the worker and emptied by use on the main thread. use starts only
        // after read has ended, so the two never touch the buffer at the same time.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        auto read = [bytes, asset = ref->asset](const std::string& path) { *bytes = BundleReader(path).Read(asset.key); };
        auto use = [bytes, asset = ref->asset](Op& op) {
            op.value = MakeAsset(asset, std::move(*bytes));
            op.Succeed();
        };
        auto cancel = AcquireThenRead<Op>(ref->bundle, op, {HalfWay, read, use});
        // The operation may already have failed inside AcquireThenRead, for example when the
        // source cannot be resolved. Then there is nothing left to cancel.
        if (!op->IsDone()) op->onCancel = cancel;
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

// The result keeps the order of AssetsForKeys whichever bundle finishes first, because each asset
// is stored at its own index. perAsset follows the order in which bundles finish.
Handle<std::vector<Asset>> ContentSystem::LoadAssets(const std::vector<std::string>& keys, std::function<void(const Asset&)> perAsset) {
    using Op = ValueOperation<std::vector<Asset>>;
    auto op = NewOp<std::vector<Asset>>("LoadAssets", detail::JoinKeys(keys));
    Handle<std::vector<Asset>> handle(op);
    try {
        auto refs = AssetsForKeys(keys);
        if (refs.empty() && keys.empty()) {
            // Nothing asked for: nothing to load, and nothing failed.
            op->value.emplace();
            op->Succeed();
            return handle;
        }
        if (refs.empty()) throw ContentError(fmt::format("no asset named {} (or carrying it as a label) in the catalogs", detail::JoinKeys(keys)));
        // One read per bundle, in the order the bundles are first needed.
        std::vector<std::pair<BundleInfo, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            // Assets from bundles A, B, A become group A with indexes 0 and 2 and group B with
            // index 1, so A is opened once. Name and hash must both match, since two catalogs can
            // list one name with different contents.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
                return g.first.name == refs[i].bundle.name && g.first.sha256 == refs[i].bundle.sha256;
            });
            if (it == groups.end()) it = groups.insert(groups.end(), {refs[i].bundle, {}});
            it->second.push_back(i);
        }
        struct Shared {
            // Optional because the slots are filled out of order, as the bundles come in.
            std::vector<std::optional<Asset>> loaded;
            std::size_t assetsLeft;
            std::vector<std::function<void()>> cancels;
        };
        auto shared = std::make_shared<Shared>();
        shared->loaded.resize(refs.size());
        shared->assetsLeft = refs.size();
        std::weak_ptr<Op> weak = op;
        // One part per bundle; progress counts assets.
        auto fanIn = FanIn::Start(groups.size(), [weak, shared](std::exception_ptr error) {
            auto op = weak.lock();
            if (!op) return;
            if (error) return op->Fail(error);
            std::vector<Asset> all;
            // Without an error each group has arrived and filled its slots, so every optional
            // holds an asset here.
            for (auto& a : shared->loaded) all.push_back(std::move(*a));
            op->value = std::move(all);
            op->Succeed();
        });
        const auto total = refs.size();
        for (const auto& [bundle, indexes] : groups) {
            auto bytes = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
            auto read = [bytes, refs, indexes = indexes](const std::string& path) {
                BundleReader reader(path);
                // Appended in the order of indexes, so entry n belongs to indexes[n]. For indexes
                // 0 and 2 the bytes of asset 2 are at position 1.
                for (auto i : indexes) bytes->push_back(reader.Read(refs[i].asset.key));
            };
            auto use = [fanIn, bytes, shared, refs, indexes = indexes, perAsset, total](Op& op) {
                try {
                    for (std::size_t n = 0; n < indexes.size(); ++n) {
                        auto i = indexes[n];
                        shared->loaded[i] = MakeAsset(refs[i].asset, std::move((*bytes)[n]));
                        --shared->assetsLeft;
                        // With 4 assets and 3 left this gives 1 - 3/4 = 0.25.
                        op.SetPercent(1.0f - static_cast<float>(shared->assetsLeft) / static_cast<float>(total));
                        if (perAsset) perAsset(*shared->loaded[i]);
                        // perAsset may have released the operation. The remaining assets are then
                        // not built, and the fan-in, which onCancel has abandoned, gets no
                        // arrival.
                        if (op.IsReleased()) return;
                    }
                } catch (...) {
                    // An exception from perAsset counts as a failure of this part and reaches the
                    // operation through the fan-in.
                    return fanIn->Arrive(std::current_exception());
                }
                fanIn->Arrive();
            };
            auto fail = [fanIn](Op&, std::exception_ptr error) { fanIn->Arrive(error); };
            // The empty first step leaves out HalfWay, because progress here counts assets and
            // would otherwise jump to 0.5 with each bundle.
            shared->cancels.push_back(AcquireThenRead<Op>(bundle, op, {{}, read, use, fail}));
            // A bundle can fail while it is being acquired. Once that has ended the operation, the
            // remaining bundles are not requested.
            if (op->IsDone()) break;
        }
        if (!op->IsDone())
            op->onCancel = [shared, fanIn] {
                fanIn->Abandon();
                // Groups whose bundle is already at hand are cancelled too, without effect: Leave
                // returns for a finished fetch, and a local check that has ended no longer reads
                // its flag.
                for (auto& c : shared->cancels) c();
            };
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

Handle<SceneInstance> ContentSystem::LoadScene(const std::string& key, engine::LoadMode mode, bool activateOnLoad, int priority) {
    using Op = ValueOperation<SceneInstance>;
    auto op = NewOp<SceneInstance>("LoadScene", key);
    Handle<SceneInstance> handle(op);
    try {
        detail::RequireInitialized();
        std::optional<std::pair<SceneInfo, BundleInfo>> ref;
        for (const auto& c : S().catalogs)
            if (const SceneInfo* s = c.catalog->FindScene(key)) {
                ref.emplace(*s, *c.catalog->FindBundle(s->bundle));
                break;
            }
        if (!ref) throw ContentError(fmt::format("no scene named '{}' in the catalogs", Printable(key)));
        // Only checks that the bundle holds a description with a builder entry. The parsed text is
        // dropped, and use takes the builder's name from the catalog.
        auto read = [scene = ref->first](const std::string& path) {
            BundleReader reader(path);
            auto bytes = reader.Read(scene.key);
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            auto j = common::ParseJson<nlohmann::json>(text, false);
            if (!j.is_object() || !j.contains("builder"))
                throw ContentError(fmt::format("bundle '{}' holds no scene description for '{}'", path, scene.key));
        };
        auto use = [scene = ref->first, mode, activateOnLoad](Op& op) {
            try {
                // Checked even when activateOnLoad is false, so a missing builder fails the load
                // and does not surface later in Activate.
                if (!engine::Scenes::HasBuilder(scene.builder))
                    throw ContentError(fmt::format("scene '{}' names the builder '{}', which is not registered", scene.key, scene.builder));
                SceneInstance instance{scene.key, scene.builder, mode, false};
                if (activateOnLoad) instance.Activate();
                op.value = std::move(instance);
            } catch (...) {
                return op.Fail(std::current_exception());
            }
            // Outside the try block, so an exception thrown by a completion callback is not caught
            // here as a failure of the load.
            op.Succeed();
        };
        auto cancel = AcquireThenRead<Op>(ref->second, op, {HalfWay, read, use, {}, priority});
        if (!op->IsDone()) op->onCancel = cancel;
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

}  // namespace platform::content
