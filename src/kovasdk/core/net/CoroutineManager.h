#pragma once
// The scene component that hosts running account-server requests. Instance() finds or makes it; it is kept
// across scene loads, and a second one destroys its own object when it starts. Main thread.
#include "engine/Component.h"
#include "engine/Object.h"

namespace KovaSDK::Core::Runtime::Net {

class CoroutineManager : public engine::Component {
public:
    // The stored host; when it is absent or destroyed, the first one in the loaded scenes, else a new scene
    // object "CoroutineManager" carrying one.
    static CoroutineManager& Instance();

protected:
    void OnStart() override;

private:
    static inline engine::Ref<CoroutineManager> s_instance;
};

}  // namespace KovaSDK::Core::Runtime::Net
