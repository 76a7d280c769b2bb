#include "foundation/Global.h"

#include <filesystem>

#include "common/Files.h"
#include "common/SafeName.h"
#include "engine/App.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "foundation/FDebug.h"
#include "common/Error.h"
#include "common/JsonText.h"

namespace fs = std::filesystem;

engine::Ref<Global> Global::m_Instance;

void Global::OnStart() {
    m_Instance = engine::Ref<Global>(this);
    if (Owner().Parent() == nullptr) Owner().KeepAcrossSceneLoads();
}

void Global::OnDestroy() {
    if (m_Instance.GetUnchecked() == this) m_Instance = nullptr;
}

Global& Global::Instance() {
    if (Global* registered = m_Instance.Get()) return *registered;
    if (Global* found = engine::Scenes::FindFirst<Global>()) {
        m_Instance = engine::Ref<Global>(found);
        return *found;
    }
    throw foundation::NullReferenceError(
        "Global instance not found. Please ensure that the Global object is present in the scene.");
}

void Global::SetExternalDebug(bool useExternalFile, const std::string& externalUri) {
    FDebug::LogFormat("useExternalFile:{0}", useExternalFile);
    if (!useExternalFile) return;
    // The override is a file of the persistent-data folder; other places are not read.
    const auto relative = common::SafeRelativePath(externalUri);
    if (!relative) {
        FDebug::LogWarning("External debug settings ignored: \"" + externalUri +
                           "\" is not a relative path inside the persistent-data folder");
        return;
    }
    const fs::path path = fs::path(engine::App::PersistentDataPath()) / *relative;
    std::error_code ec;
    // Only a file overrides; a folder or anything else at the path is no override file.
    if (!fs::is_regular_file(path, ec)) return;
    try {
        const std::string text = common::ReadWholeFile(path.string());
        auto fresh = std::make_shared<::DebugSettings>();
        engine::FillSettingsFromJson(*fresh, common::ParseJson<nlohmann::ordered_json>(text), path.string(),
                                     engine::SettingsOptions{.ignoreKeyCase = true});
        DebugSettings = std::move(fresh);
    } catch (const std::exception& e) {
        FDebug::LogWarning("External debug settings " + path.string() + " not applied, keeping the scene's: " +
                           foundation::FullText(e));
    }
}

void DontDestroyOnLoad::OnStart() {
    if (Owner().Parent() == nullptr) Owner().KeepAcrossSceneLoads();
}
