#pragma once
// Scenes built by registered builders, single and additive loading, the persistent scene, lookups.
// Threads: main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/SceneObject.h"

namespace engine {

class Scene {
public:
    explicit Scene(std::string path) : path_(std::move(path)) {}
    ~Scene();
    const std::string& Path() const { return path_; }
    // Last path component without extension.
    std::string Name() const;
    bool IsPersistent() const { return persistent_; }

    SceneObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }

private:
    friend class Scenes;
    friend class SceneObject;
    friend void DestroyNow(Object*);
    void AdoptRoot(std::unique_ptr<SceneObject> object);
    std::unique_ptr<SceneObject> ReleaseRoot(SceneObject* object);

    std::string path_;
    bool persistent_ = false;
    bool built_ = false;  // made by a builder (Load), not on demand
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

enum class LoadMode { Single, Additive };

class Scenes {
public:
    using Builder = std::function<void(Scene&)>;

    static void RegisterBuilder(const std::string& path, Builder builder);
    static void UnregisterBuilder(const std::string& path);
    static bool HasBuilder(const std::string& path);

    // Builds the scene registered under path. Single mode first destroys every loaded scene but
    // the persistent one. Throws std::runtime_error when no builder is registered.
    static Scene& Load(const std::string& path, LoadMode mode = LoadMode::Single);
    // Destroys a loaded scene; false when none has this path.
    static bool Unload(const std::string& path);

    // Listeners of scenes built by Load (after the builder ran) and of those destroyed by Load in single mode
    // or by Unload (before their objects' OnDestroy). Scenes made on demand and Reset call none. A listener may
    // add or remove listeners; what it throws is logged and the others still run. Return an id for Remove.
    using SceneListener = std::function<void(Scene&)>;
    static int AddLoadedListener(SceneListener listener);
    static void RemoveLoadedListener(int id);
    static int AddUnloadedListener(SceneListener listener);
    static void RemoveUnloadedListener(int id);

    // The scene new objects go to (the last one loaded); an empty scene is created on demand.
    static Scene& Active();
    static Scene& Persistent();
    static std::vector<Scene*> Loaded();  // persistent scene first
    static SceneObject& CreateObject(std::string name) { return Active().CreateObject(std::move(name)); }

    // First active component of type T in the loaded scenes.
    template <class T>
    static T* FindFirst() {
        T* found = nullptr;
        Visit([&](Component& c) {
            if (!found && c.IsActiveAndEnabled())
                if (auto* t = dynamic_cast<T*>(&c)) found = t;
            return found == nullptr;
        });
        return found;
    }
    // Active object with this name in the loaded scenes (depth first), or null.
    static SceneObject* FindObject(const std::string& name);

    // Calls fn for each component of loaded scenes until it returns false.
    static void Visit(const std::function<bool(Component&)>& fn);

    // Frees objects destroyed so far. The frame loop calls it after the last stage.
    static void CollectDestroyed();
    // Destroys every scene and object, the persistent ones too (tests, process end).
    static void Reset();

private:
    friend class SceneObject;
    friend void Destroy(Object*);
    friend void DestroyNow(Object*);
    friend class FrameLoop;
    static void Bury(std::unique_ptr<Object> object);
    static void QueueDestroy(Object* object);
    static void RunQueuedDestroys();
    static void DestroyScene(std::unique_ptr<Scene> scene);
};

}  // namespace engine
