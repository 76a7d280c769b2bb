/*
 * Holds the process-wide scene state and takes objects through destruction in two steps: OnDestroy
 * hooks first, memory later. Load looks up a builder, tears down the loaded scenes in single mode,
 * runs the builder on a new scene and then tells the listeners. Deferred destroys wait in
 * pendingDestroy until RunQueuedDestroys hands them to DestroyNow. Destroyed scenes and buried
 * objects stay allocated until CollectDestroyed, so pointers to them held further up the stack
 * remain usable until then.
 */
#include "engine/Scenes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/Listeners.h"
#include "engine/Log.h"

namespace engine {
namespace {

struct SceneState {
    std::map<std::string, Scenes::Builder> builders;
    std::unique_ptr<Scene> persistent;
    std::vector<std::unique_ptr<Scene>> loaded;  // in load order
    std::vector<std::unique_ptr<Object>> graveyard;
    std::vector<std::unique_ptr<Scene>> deadScenes;
    // Refs, not raw pointers: an object destroyed before the queue runs reads as null and is
    // skipped.
    std::vector<Ref<Object>> pendingDestroy;
    common::ListenerList<Scenes::SceneListener> loadedListeners;
    common::ListenerList<Scenes::SceneListener> unloadedListeners;
};

SceneState& State() {
    static SceneState state;
    return state;
}

void Notify(const common::ListenerList<Scenes::SceneListener>& listeners, Scene& scene, const char* what) {
    // Iterates a snapshot because a listener may add or remove listeners while it runs.
    for (auto& fn : listeners.Snapshot()) {
        try {
            fn(scene);
        } catch (...) {
            Log::CurrentException(std::string("in a scene ") + what + " listener");
        }
    }
}

void NotifyUnloaded(Scene& scene) {
    if (scene.IsPersistent()) return;
    Notify(State().unloadedListeners, scene, "unloaded");
}

}  // namespace

Scene::~Scene() = default;

// The dot is searched only after the last slash, so dots in directory names do not count:
// "a.b/intro.v2.scene" gives "intro.v2".
std::string Scene::Name() const {
    auto slash = path_.find_last_of('/');
    std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

SceneObject& Scene::CreateObject(std::string name) {
    auto object = std::make_unique<SceneObject>(std::move(name));
    SceneObject& ref = *object;
    AdoptRoot(std::move(object));
    return ref;
}

// Takes ownership, so the object must already be detached from its former parent or scene. The
// scene pointer is updated through the whole subtree, not just on the root.
void Scene::AdoptRoot(std::unique_ptr<SceneObject> object) {
    object->parent_ = nullptr;
    object->SetSceneRecursive(this);
    roots_.push_back(std::move(object));
}

// Returns null when the object is not a root of this scene, for example a child. The released
// object still points to this scene until it is adopted elsewhere.
std::unique_ptr<SceneObject> Scene::ReleaseRoot(SceneObject* object) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == object; });
    if (it == roots_.end()) return nullptr;
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

void Scenes::RegisterBuilder(const std::string& path, Builder builder) { State().builders[path] = std::move(builder); }
void Scenes::UnregisterBuilder(const std::string& path) { State().builders.erase(path); }
bool Scenes::HasBuilder(const std::string& path) { return State().builders.count(path) != 0; }

Scene& Scenes::Load(const std::string& path, LoadMode mode) {
    auto& s = State();
    auto it = s.builders.find(path);
    // Checked before any teardown, so an unknown path throws with the loaded scenes untouched.
    if (it == s.builders.end()) throw std::runtime_error("no scene builder registered for '" + path + "'");
    Builder builder = it->second;  // the builder may re-register itself
    if (mode == LoadMode::Single) {
        // Emptying the shared list first keeps this loop valid when a listener or OnDestroy hook
        // loads or creates scenes: those go into the fresh list.
        auto old = std::move(s.loaded);
        s.loaded.clear();
        for (auto& scene : old) {
            if (scene->built_) NotifyUnloaded(*scene);
            DestroyScene(std::move(scene));
        }
    }
    // The scene is listed before its builder runs, so Scenes::CreateObject inside the builder puts
    // objects into it.
    s.loaded.push_back(std::make_unique<Scene>(path));
    Scene& scene = *s.loaded.back();
    scene.built_ = true;
    builder(scene);
    Notify(s.loadedListeners, scene, "loaded");
    return scene;
}

// Removes the first match in load order; a path loaded twice additively needs two calls. The
// persistent scene is not in this list and cannot be unloaded here.
bool Scenes::Unload(const std::string& path) {
    auto& s = State();
    auto it = std::find_if(s.loaded.begin(), s.loaded.end(), [&](auto& sc) { return sc->Path() == path; });
    if (it == s.loaded.end()) return false;
    auto scene = std::move(*it);
    s.loaded.erase(it);
    if (scene->built_) NotifyUnloaded(*scene);
    DestroyScene(std::move(scene));
    return true;
}

int Scenes::AddLoadedListener(SceneListener listener) { return State().loadedListeners.Add(std::move(listener)); }
void Scenes::RemoveLoadedListener(int id) { State().loadedListeners.Remove(id); }
int Scenes::AddUnloadedListener(SceneListener listener) { return State().unloadedListeners.Add(std::move(listener)); }
void Scenes::RemoveUnloadedListener(int id) { State().unloadedListeners.Remove(id); }

Scene& Scenes::Active() {
    auto& s = State();
    // A scene made here keeps built_ false, so no listener hears of its unloading either.
    if (s.loaded.empty()) s.loaded.push_back(std::make_unique<Scene>("Untitled"));
    return *s.loaded.back();
}

Scene& Scenes::Persistent() {
    auto& s = State();
    if (!s.persistent) {
        s.persistent = std::make_unique<Scene>("KeepAcrossSceneLoads");
        s.persistent->persistent_ = true;
    }
    return *s.persistent;
}

// Returns a separate list of pointers, so callers can keep iterating while callbacks load or
// unload scenes.
std::vector<Scene*> Scenes::Loaded() {
    auto& s = State();
    std::vector<Scene*> out;
    if (s.persistent) out.push_back(s.persistent.get());
    for (auto& scene : s.loaded) out.push_back(scene.get());
    return out;
}

namespace {
// False means fn asked to stop, and it ends the whole walk; a destroyed object returns true so
// that its siblings are still visited.
bool VisitObject(SceneObject& object, const std::function<bool(Component&)>& fn) {
    if (object.IsDestroyed()) return true;
    // Indexing with a fresh size each time tolerates fn adding components, which may reallocate
    // the vector; iterators would dangle.
    for (std::size_t i = 0; i < object.Components().size(); ++i) {
        Component& c = *object.Components()[i];
        if (!c.IsDestroyed() && !fn(c)) return false;
    }
    for (std::size_t i = 0; i < object.Children().size(); ++i)
        if (!VisitObject(*object.Children()[i], fn)) return false;
    return true;
}

// An inactive object hides its whole subtree, even active children with the right name. A parent
// is tested before its children.
SceneObject* FindIn(SceneObject& object, const std::string& name) {
    if (object.IsDestroyed() || !object.ActiveSelf()) return nullptr;
    if (object.Name() == name) return &object;
    for (const auto& child : object.Children())
        if (auto* found = FindIn(*child, name)) return found;
    return nullptr;
}
}  // namespace

void Scenes::Visit(const std::function<bool(Component&)>& fn) {
    for (Scene* scene : Loaded())
        for (std::size_t i = 0; i < scene->Roots().size(); ++i)
            if (!VisitObject(*scene->Roots()[i], fn)) return;
}

SceneObject* Scenes::FindObject(const std::string& name) {
    for (Scene* scene : Loaded())
        for (const auto& root : scene->Roots())
            if (auto* found = FindIn(*root, name)) return found;
    return nullptr;
}

void Scenes::DestroyScene(std::unique_ptr<Scene> scene) {
    // OnDestroy of every object now; memory at the next collection. Hooks may destroy, move or add
    // roots: walk snapshots until none is left.
    for (;;) {
        std::vector<Ref<SceneObject>> roots;
        // Skips a root whose RunDestroy is already on the stack, as when its own hook unloads the
        // scene; that outer call finishes the work.
        for (auto& root : scene->roots_)
            if (!root->IsDestroyed() && !root->destroying_) roots.emplace_back(root.get());
        if (roots.empty()) break;
        // Checks each root again because an earlier root's hook may have destroyed it, moved it to
        // another scene or given it a parent.
        for (auto& ref : roots)
            if (SceneObject* o = ref.Get(); o && o->scene_ == scene.get() && !o->parent_) o->RunDestroy();
    }
    State().deadScenes.push_back(std::move(scene));
}

void Scenes::Bury(std::unique_ptr<Object> object) { State().graveyard.push_back(std::move(object)); }

void Scenes::QueueDestroy(Object* object) { State().pendingDestroy.emplace_back(object); }

void Scenes::RunQueuedDestroys() {
    auto& s = State();
    while (!s.pendingDestroy.empty()) {
        // Hooks may queue further destroys; taking the batch out keeps the iterated vector stable,
        // and the outer loop picks up the new entries.
        auto pending = std::move(s.pendingDestroy);
        s.pendingDestroy.clear();
        for (auto& ref : pending)
            if (Object* o = ref.Get()) DestroyNow(o);
    }
}

void Scenes::CollectDestroyed() {
    auto& s = State();
    // Freeing may destroy objects that queue more work: loop until quiet.
    while (!s.graveyard.empty() || !s.deadScenes.empty()) {
        // Works on local lists so that a destructor calling Bury appends to the emptied graveyard,
        // not to the vector being cleared. The next pass frees that entry.
        auto graves = std::move(s.graveyard);
        auto scenes = std::move(s.deadScenes);
        s.graveyard.clear();
        s.deadScenes.clear();
        graves.clear();
        scenes.clear();
    }
}

// Registered builders and listeners survive. The persistent scene goes after the loaded ones, so
// their hooks can still reach its objects, and memory is freed last.
void Scenes::Reset() {
    auto& s = State();
    RunQueuedDestroys();
    auto loaded = std::move(s.loaded);
    s.loaded.clear();
    for (auto& scene : loaded) DestroyScene(std::move(scene));
    if (s.persistent) DestroyScene(std::move(s.persistent));
    s.persistent.reset();
    CollectDestroyed();
}

}  // namespace engine
