#pragma once
// The launcher's calls into the content system, as one replaceable table. States call
// LocalContentCalls::Current().<Operation>(...); each entry forwards to platform::content::ContentSystem
// unless a test has replaced it.
//
//   auto check = LocalContentCalls::Current().CheckForCatalogUpdates();
//   auto load = LocalContentCalls::Current().LoadAsset(key);
//   co_await load;
//   if (const auto* asset = LocalContentCalls::ResultOf(load)) ...   // null: ended without an asset
//
// Tests replace single entries to reach answers the real system never gives (a handle that is invalid at
// once, a load that succeeds without a result) and call Reset() when done; an entry may call the real one
// through Default().
// Threads: main thread only, like the content system. A replacement affects only the calls made after it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scenes.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Handle.h"

struct LocalContentCalls {
    using Keys = std::vector<std::string>;
    template <class T>
    using Handle = platform::content::Handle<T>;
    using Asset = platform::content::Asset;
    using SceneInstance = platform::content::SceneInstance;

    std::function<Handle<Keys>()> CheckForCatalogUpdates;
    std::function<Handle<Keys>(const Keys& ids, bool pruneCache)> UpdateCatalogs;
    std::function<Handle<std::int64_t>(const Keys& keys)> GetDownloadSize;
    std::function<Handle<void>(const Keys& keys)> DownloadDependencies;
    std::function<Handle<Asset>(const std::string& key)> LoadAsset;
    std::function<Handle<std::vector<Asset>>(const Keys& keys, std::function<void(const Asset&)> perAsset)> LoadAssets;
    std::function<Handle<SceneInstance>(const std::string& key, engine::LoadMode mode, bool activateOnLoad,
                                        int priority)>
        LoadScene;

    // Every entry forwarding to ContentSystem.
    static LocalContentCalls Default();
    // The table in use.
    static LocalContentCalls& Current();
    // Current() := Default().
    static void Reset();

    // The result of a succeeded operation, or null when it ended without one. Throws the failure of a failed
    // operation, like Handle::Result, and InvalidHandleError for a released one.
    template <class T>
    static const T* ResultOf(const Handle<T>& handle);
};

namespace localcontentcalls_detail {
// Reads the stored value of an operation through the handle's own (protected) access.
template <class T>
struct ResultReader : platform::content::Handle<T> {
    explicit ResultReader(const platform::content::Handle<T>& handle) : platform::content::Handle<T>(handle) {}
    const T* Get() const {
        auto& op = static_cast<platform::content::detail::ValueOperation<T>&>(this->Op());
        this->ThrowIfFailed();
        return op.value ? &*op.value : nullptr;
    }
};
}  // namespace localcontentcalls_detail

template <class T>
const T* LocalContentCalls::ResultOf(const Handle<T>& handle) {
    // The reader shares the operation, so the pointer stays good while the caller's handle does.
    return localcontentcalls_detail::ResultReader<T>(handle).Get();
}
