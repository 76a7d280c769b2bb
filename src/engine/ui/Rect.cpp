/*
 * Resolves a rect's size by recursing up its parents on each call; nothing is cached.
 */
#include "engine/ui/Rect.h"

#include "engine/SceneObject.h"

namespace engine::ui {

Rect* Rect::ParentRect() const {
    if (IsDestroyed()) return nullptr;
    SceneObject* parent = Owner().Parent();
    return parent ? parent->Get<Rect>() : nullptr;
}

Vector2 Rect::Size() const {
    const Rect* parent = ParentRect();
    if (!parent) return sizeDelta_;
    Vector2 p = parent->Size();
    // Parent width 200, anchors 0.25 and 0.75, delta 10: 110.
    return {p.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, p.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

}  // namespace engine::ui
