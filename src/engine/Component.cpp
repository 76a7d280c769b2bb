/*
 * Drives a component's lifecycle hooks, with flags that let creation, start and destruction each
 * run once and that hold back the enable and disable hooks until creation has begun and the owner
 * is active in the hierarchy.
 */
#include "engine/Component.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before creation only the flag changes; RunCreate reads it later and decides then whether
    // OnEnable is due.
    if (!owner_ || !owner_->ActiveInHierarchy() || !created_) return;
    if (enabled) OnEnable(); else OnDisable();
}

bool Component::IsActiveAndEnabled() const {
    return !IsDestroyed() && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

std::string Component::ToString() const {
    return owner_ ? owner_->Name() + " (" + Name() + ")" : Name();
}

int Component::AddDestroyListener(std::function<void()> listener) { return destroyListeners_.Add(std::move(listener)); }

void Component::RemoveDestroyListener(int id) { destroyListeners_.Remove(id); }

bool Component::ReceiveMessage(const std::string&, const std::string&) { return false; }

void Component::RunCreate() {
    if (created_) return;
    created_ = true;
    OnCreate();
    if (enabled_ && owner_ && owner_->ActiveInHierarchy()) OnEnable();
}

void Component::RunStart() {
    if (started_) return;
    started_ = true;
    OnStart();
}

void Component::RunDestroy() {
    if (destroyRan_) return;
    destroyRan_ = true;
    // A hook or listener that throws is logged; destruction goes on for the rest.
    auto guarded = [this](auto&& body) {
        try {
            body();
        } catch (...) {
            Log::CurrentException("while destroying " + ToString());
        }
    };
    // A component destroyed before its creation gets no hooks, but its destroy listeners still
    // run.
    if (created_) {
        if (enabled_ && owner_ && owner_->ActiveInHierarchy()) guarded([this] { OnDisable(); });
        guarded([this] { OnDestroy(); });
    }
    for (auto& fn : destroyListeners_.TakeAll()) guarded(fn);
    // Comes last, so the hooks and listeners above run before the object is marked.
    MarkDestroyed();
}

}  // namespace engine
