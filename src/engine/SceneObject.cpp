/*
 * Implements the object tree: a parent owns its children and components, and a root is owned by
 * its Scene. Ownership moves as a unique_ptr that is detached from one owner and handed to the
 * next. Activation and destruction run component hooks that may change the tree, so those walks
 * use Ref snapshots and test each entry again before use. DestroyNow runs the hooks first, then
 * detaches the object and passes it to Scenes::Bury.
 */
#include "engine/SceneObject.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Scenes.h"

namespace engine {

SceneObject::SceneObject(std::string name) : Object(std::move(name)) {}

SceneObject::~SceneObject() = default;

SceneObject& SceneObject::CreateChild(std::string name) {
    if (IsDestroyed()) throw std::logic_error("cannot create child " + name + " under destroyed object " + Name());
    auto child = std::make_unique<SceneObject>(std::move(name));
    child->parent_ = this;
    child->scene_ = scene_;
    SceneObject& ref = *child;
    children_.push_back(std::move(child));
    return ref;
}

// The component joins the list before RunCreate, so its hook already finds it there. Under an
// inactive object, creation waits for PropagateActivation.
void SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    if (IsDestroyed()) throw std::logic_error("cannot add a component to destroyed object " + Name());
    component->owner_ = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    if (ActiveInHierarchy()) ref.RunCreate();
}

// Searches depth first: a match below the first child is found before a second child of the same
// name. A destroyed child hides its whole subtree.
SceneObject* SceneObject::FindChild(const std::string& name) const {
    for (const auto& child : children_) {
        if (child->IsDestroyed()) continue;
        if (child->Name() == name) return child.get();
        if (auto* found = child->FindChild(name)) return found;
    }
    return nullptr;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

// Under an inactive parent only the flag changes; the hooks run later, when the ancestors become
// active. active_ is set before the hooks run, so they see the new state.
void SceneObject::SetActive(bool active) {
    if (active_ == active) return;
    bool parentActive = !parent_ || parent_->ActiveInHierarchy();
    active_ = active;
    if (parentActive) PropagateActivation(active);
}

void SceneObject::PropagateActivation(bool nowActive) {
    // Hooks may add or destroy components and children: walk snapshots (a component added meanwhile was
    // created when added).
    std::vector<Ref<Component>> components;
    for (auto& c : components_) components.emplace_back(c.get());
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (!c || c->owner_ != this) continue;
        if (nowActive) {
            if (!c->created_) c->RunCreate();
            else if (c->enabled_) c->OnEnable();
        } else if (c->created_ && c->enabled_) {
            c->OnDisable();
        }
    }
    std::vector<Ref<SceneObject>> children;
    for (auto& child : children_) children.emplace_back(child.get());
    for (auto& ref : children)
        if (SceneObject* child = ref.Get(); child && child->parent_ == this && child->active_)
            child->PropagateActivation(nowActive);
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) child->SetSceneRecursive(scene);
}

// Gives the caller ownership, or null when child is not in the list. scene_ keeps its old value,
// and SetParent relies on that to pick the scene for a new root.
std::unique_ptr<SceneObject> SceneObject::DetachChild(SceneObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
    if (it == children_.end()) return nullptr;
    auto owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    return owned;
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == parent_) return;
    if (parent && parent->IsDestroyed())
        throw std::logic_error("cannot parent " + Name() + " under destroyed object " + parent->Name());
    // Walking up from the new parent catches cycles: with A above B, A.SetParent(B) visits B, then
    // A, and throws. This comes before the detach, so a refused call leaves the tree as it was.
    for (auto* p = parent; p; p = p->parent_)
        if (p == this) throw std::logic_error("cannot parent " + Name() + " under its own descendant");
    std::unique_ptr<SceneObject> self;
    if (parent_) self = parent_->DetachChild(this);
    else if (scene_) self = scene_->ReleaseRoot(this);
    if (!self) throw std::logic_error("object " + Name() + " has no owner");
    if (parent) {
        self->parent_ = parent;
        self->SetSceneRecursive(parent->scene_);
        parent->children_.push_back(std::move(self));
    } else {
        Scene* scene = scene_ ? scene_ : &Scenes::Active();
        scene->AdoptRoot(std::move(self));
    }
}

void SceneObject::KeepAcrossSceneLoads() {
    if (parent_) throw std::logic_error("KeepAcrossSceneLoads needs a root object: " + Name());
    Scene& persistent = Scenes::Persistent();
    if (scene_ == &persistent) return;
    auto self = scene_ ? scene_->ReleaseRoot(this) : nullptr;
    if (!self) throw std::logic_error("object " + Name() + " has no scene");
    persistent.AdoptRoot(std::move(self));
}

bool SceneObject::SendMessage(const std::string& method, const std::string& argument) {
    // A receiver may destroy components: walk a snapshot.
    std::vector<Ref<Component>> receivers;
    for (auto& c : components_) receivers.emplace_back(c.get());
    bool handled = false;
    // There is no early exit: each component still alive gets the message, and one that handles it
    // is enough for true.
    for (auto& ref : receivers)
        if (Component* c = ref.Get(); c && c->ReceiveMessage(method, argument)) handled = true;
    return handled;
}

void SceneObject::RunDestroy() {
    // destroying_ stops a hook that destroys this same object from starting the walk again.
    // IsDestroyed stays false until the end, so Refs to the object still work inside the hooks.
    if (IsDestroyed() || destroying_) return;
    destroying_ = true;
    // Hooks may destroy, move or add children and components: walk snapshots until none is left.
    for (;;) {
        std::vector<Ref<SceneObject>> children;
        for (auto& child : children_)
            if (!child->IsDestroyed() && !child->destroying_) children.emplace_back(child.get());
        std::vector<Ref<Component>> components;
        for (auto& c : components_)
            if (!c->destroyRan_) components.emplace_back(c.get());
        // A child created by a hook is picked up by the next pass, so the loop ends only when a
        // pass finds nothing left.
        if (children.empty() && components.empty()) break;
        for (auto& child : children)
            if (SceneObject* o = child.Get(); o && o->parent_ == this) o->RunDestroy();
        for (auto& c : components)
            if (Component* p = c.Get(); p && p->owner_ == this) p->RunDestroy();
    }
    MarkDestroyed();
}

void Destroy(Object* object) {
    if (object && !object->IsDestroyed()) Scenes::QueueDestroy(object);
}

void DestroyNow(Object* object) {
    if (!object || object->IsDestroyed()) return;
    if (auto* so = dynamic_cast<SceneObject*>(object)) {
        // Hooks run while the object is still attached. parent_ and scene_ are read afterwards, as
        // a hook may have moved it.
        so->RunDestroy();
        std::unique_ptr<SceneObject> owned;
        if (so->parent_) owned = so->parent_->DetachChild(so);
        else if (so->scene_) owned = so->scene_->ReleaseRoot(so);
        if (owned) Scenes::Bury(std::move(owned));
        return;
    }
    if (auto* c = dynamic_cast<Component*>(object)) SceneObject::DestroyComponentNow(c);
}

void SceneObject::DestroyComponentNow(Component* c) {
    c->RunDestroy();
    SceneObject* owner = c->owner_;
    if (!owner) return;
    auto& list = owner->components_;
    // Searched after the hooks, since they may add or remove components and an iterator taken
    // earlier could be invalid by now.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (it == list.end()) return;
    auto owned = std::move(*it);
    list.erase(it);
    Scenes::Bury(std::move(owned));
}

}  // namespace engine
