#pragma once
// The root of a UI tree: its object's Rect has the canvas size; forms are created under it.
#include "engine/Component.h"
#include "engine/ui/Rect.h"

namespace engine::ui {

class Canvas : public Component {
public:
    // Gives the canvas object a Rect (added when missing) of this size.
    void SetSize(float width, float height);
    // The Rect of the canvas object, or null before SetSize.
    Rect* GetRect() const;
    float Width() const;
    float Height() const;
};

}  // namespace engine::ui
