#include "engine/ui/AlphaGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"

namespace engine::ui {

void AlphaGroup::SetAlpha(float alpha) { alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f); }

float AlphaGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1;
    for (const SceneObject* o = &object; o; o = o->Parent())
        if (auto* g = o->Get<AlphaGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    return alpha;
}

bool AlphaGroup::EffectiveInteractable(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent())
        if (auto* g = o->Get<AlphaGroup>(); g && g->Enabled() && !g->Interactable()) return false;
    return true;
}

}  // namespace engine::ui
