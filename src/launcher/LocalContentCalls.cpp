#include "launcher/LocalContentCalls.h"

#include <utility>

using platform::content::ContentSystem;

LocalContentCalls LocalContentCalls::Default() {
    LocalContentCalls calls;
    calls.CheckForCatalogUpdates = [] { return ContentSystem::CheckForCatalogUpdates(); };
    calls.UpdateCatalogs = [](const Keys& ids, bool pruneCache) { return ContentSystem::UpdateCatalogs(ids, pruneCache); };
    calls.GetDownloadSize = [](const Keys& keys) { return ContentSystem::GetDownloadSize(keys); };
    calls.DownloadDependencies = [](const Keys& keys) { return ContentSystem::DownloadDependencies(keys); };
    calls.LoadAsset = [](const std::string& key) { return ContentSystem::LoadAsset(key); };
    calls.LoadAssets = [](const Keys& keys, std::function<void(const Asset&)> perAsset) {
        return ContentSystem::LoadAssets(keys, std::move(perAsset));
    };
    calls.LoadScene = [](const std::string& key, engine::LoadMode mode, bool activateOnLoad, int priority) {
        return ContentSystem::LoadScene(key, mode, activateOnLoad, priority);
    };
    return calls;
}

LocalContentCalls& LocalContentCalls::Current() {
    static LocalContentCalls calls = Default();
    return calls;
}

void LocalContentCalls::Reset() { Current() = Default(); }
