#pragma once
// A node of a scene: active flag, parent/children, components.
// Threads: main thread only.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {

class Scene;
void DestroyNow(Object* object);

class SceneObject : public Object {
public:
    explicit SceneObject(std::string name = "SceneObject");
    ~SceneObject() override;

    // Creates a child owned by this object.
    SceneObject& CreateChild(std::string name);

    template <class T, class... Args>
    T& Add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "T must derive from engine::Component");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        AttachComponent(std::move(component));
        return ref;
    }

    // First component of type T on this object, or null.
    template <class T>
    T* Get() const {
        for (const auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    // First component of type T on this object or its descendants (depth first); inactive ones too when asked.
    template <class T>
    T* FindInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = Get<T>()) return t;
        for (const auto& child : children_)
            if (!child->IsDestroyed())
                if (auto* t = child->FindInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // Direct or indirect child with this name, or null.
    SceneObject* FindChild(const std::string& name) const;

    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    SceneObject* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // Moves this object under a new parent (null: to the root of its scene).
    void SetParent(SceneObject* parent);
    Scene* GetScene() const { return scene_; }

    // Root objects only: moves the object to the persistent scene, which single-mode loads keep.
    void KeepAcrossSceneLoads();

    // Delivers a message to every component; true when one handled it.
    bool SendMessage(const std::string& method, const std::string& argument);

    std::string ToString() const override { return Name(); }

private:
    friend class Scene;
    friend class Scenes;
    friend class Component;
    friend class FrameLoop;
    friend void DestroyNow(Object*);

    void AttachComponent(std::unique_ptr<Component> component);
    static void DestroyComponentNow(Component* component);
    void PropagateActivation(bool nowActive);
    void SetSceneRecursive(Scene* scene);
    // Runs OnDestroy on components and children (depth first), marks everything destroyed.
    void RunDestroy();
    std::unique_ptr<SceneObject> DetachChild(SceneObject* child);

    bool active_ = true;
    bool destroying_ = false;  // RunDestroy is on the stack
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Destroys an object or component at the end of the current frame.
void Destroy(Object* object);
// Destroys at once: OnDestroy runs now and Refs test false now; memory is freed at the frame's end.
void DestroyNow(Object* object);

}  // namespace engine
