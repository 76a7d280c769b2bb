#include "engine/ui/Canvas.h"

#include "engine/SceneObject.h"

namespace engine::ui {

void Canvas::SetSize(float width, float height) {
    Rect* rect = Owner().Get<Rect>();
    if (!rect) rect = &Owner().Add<Rect>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetSizeDelta({width, height});
}

Rect* Canvas::GetRect() const { return IsDestroyed() ? nullptr : Owner().Get<Rect>(); }

float Canvas::Width() const {
    Rect* r = GetRect();
    return r ? r->Width() : 0;
}

float Canvas::Height() const {
    Rect* r = GetRect();
    return r ? r->Height() : 0;
}

}  // namespace engine::ui
