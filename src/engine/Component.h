#pragma once
// A behaviour attached to a scene object, with the lifecycle hooks the frame loop calls.
// Threads: main thread only; the hooks run there.
#include <functional>
#include <string>
#include <vector>

#include "common/Listeners.h"
#include "engine/Object.h"

namespace engine {

class SceneObject;
class Object;
void DestroyNow(Object* object);

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& Owner() const { return *owner_; }
    // Active when enabled and its object is active in the hierarchy.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool Started() const { return started_; }
    std::string ToString() const override;

    // Runs when the component is destroyed (before its memory goes); routines hosted by it use this.
    // Returns an id for RemoveDestroyListener.
    int AddDestroyListener(std::function<void()> listener);
    void RemoveDestroyListener(int id);

    // A text message delivered by name to a scene object (native-to-scene messages).
    // Return true when the method name was handled.
    virtual bool ReceiveMessage(const std::string& method, const std::string& argument);

protected:
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class FrameLoop;
    friend class Scenes;
    friend void DestroyNow(Object*);

    void RunCreate();
    void RunStart();
    void RunDestroy();

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyRan_ = false;
    common::ListenerList<> destroyListeners_;
};

}  // namespace engine
