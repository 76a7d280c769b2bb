#pragma once
// Group alpha and interactivity for an object and everything under it.
#include "engine/Component.h"

namespace engine {
class SceneObject;
}

namespace engine::ui {

class AlphaGroup : public Component {
public:
    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha);  // clamped to 0..1
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }

    // Product of the alphas of the groups on the object and its ancestors (1 without any).
    static float EffectiveAlpha(const SceneObject& object);
    // False when a group on the object or an ancestor is not interactable.
    static bool EffectiveInteractable(const SceneObject& object);

private:
    float alpha_ = 1;
    bool interactable_ = true;
};

}  // namespace engine::ui
