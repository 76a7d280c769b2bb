#include "engine/Component.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !owner_->ActiveInHierarchy() || !created_) return;
    if (enabled) OnEnable(); else OnDisable();
}

bool Component::IsActiveAndEnabled() const {
    return !IsDestroyed() && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

std::string Component::ToString() const {
    return owner_ ? owner_->Name() + " (" + Name() + ")" : Name();
}

int Component::AddDestroyListener(std::function<void()> listener) {
    int id = nextListenerId_++;
    destroyListeners_.emplace_back(id, std::move(listener));
    return id;
}

void Component::RemoveDestroyListener(int id) {
    for (auto it = destroyListeners_.begin(); it != destroyListeners_.end(); ++it)
        if (it->first == id) {
            destroyListeners_.erase(it);
            return;
        }
}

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
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("non-standard exception while destroying " + ToString());
        }
    };
    if (created_) {
        if (enabled_ && owner_ && owner_->ActiveInHierarchy()) guarded([this] { OnDisable(); });
        guarded([this] { OnDestroy(); });
    }
    auto listeners = std::move(destroyListeners_);
    destroyListeners_.clear();
    for (auto& [id, fn] : listeners) guarded(fn);
    MarkDestroyed();
}

}  // namespace engine
