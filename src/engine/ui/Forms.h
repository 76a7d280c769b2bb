#pragma once
// What the renderers call a form: an active object directly under a canvas that holds clickable
// buttons. Its texts are the Text widgets that are not button labels.
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"

namespace engine::ui {

struct FormView {
    Ref<SceneObject> root;
    std::string name;
    std::vector<std::string> texts;
    std::vector<Ref<Button>> buttons;
    std::vector<std::string> labels;  // one per button
};

// The forms shown now in the loaded scenes, in scene order.
std::vector<FormView> FindForms();

}  // namespace engine::ui
