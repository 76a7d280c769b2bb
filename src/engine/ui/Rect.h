#pragma once
// The rectangle of a UI element, laid out inside the rectangle of its parent object.
#include "engine/Component.h"

namespace engine::ui {

struct Vector2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vector2&) const = default;
};

// Size = parent size x (anchor max - anchor min) + size delta, per axis. With both anchors on one
// line the size delta is the size; with anchors at 0 and 1 the element stretches over its parent. An
// element whose parent object has no Rect (a root, or a canvas) measures its size delta.
class Rect : public Component {
public:
    Vector2 AnchorMin() const { return anchorMin_; }
    Vector2 AnchorMax() const { return anchorMax_; }
    Vector2 SizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
    void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }

    // The Rect on the parent object, or null.
    Rect* ParentRect() const;
    Vector2 Size() const;
    float Width() const { return Size().x; }
    float Height() const { return Size().y; }

private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
};

}  // namespace engine::ui
