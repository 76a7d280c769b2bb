#include "kovasdk/core/net/CoroutineManager.h"

#include "engine/SceneObject.h"
#include "engine/Scenes.h"

namespace KovaSDK::Core::Runtime::Net {

CoroutineManager& CoroutineManager::Instance() {
    if (!s_instance) {
        if (auto* found = engine::Scenes::FindFirst<CoroutineManager>()) {
            s_instance = found;
        } else {
            auto& object = engine::Scenes::CreateObject("CoroutineManager");
            s_instance = &object.Add<CoroutineManager>();
        }
        auto& owner = s_instance->Owner();
        if (!owner.Parent()) owner.KeepAcrossSceneLoads();
    }
    return *s_instance;
}

void CoroutineManager::OnStart() {
    if (!s_instance) s_instance = this;
    else if (s_instance.Get() != this) engine::Destroy(&Owner());
}

}  // namespace KovaSDK::Core::Runtime::Net
