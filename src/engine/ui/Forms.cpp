#include "engine/ui/Forms.h"

#include <functional>

#include "engine/Scenes.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

void Collect(SceneObject& object, FormView& form, std::vector<const Text*>& labelTexts,
             std::vector<const Text*>& texts) {
    if (object.IsDestroyed() || !object.ActiveSelf()) return;
    if (auto* button = object.Get<Button>(); button && button->IsClickable()) {
        form.buttons.emplace_back(button);
        form.labels.push_back(button->Label());
        if (auto* label = object.FindInChildren<Text>(true)) labelTexts.push_back(label);
    }
    if (auto* text = object.Get<Text>(); text && text->IsActiveAndEnabled()) texts.push_back(text);
    for (const auto& child : object.Children()) Collect(*child, form, labelTexts, texts);
}

}  // namespace

std::vector<FormView> FindForms() {
    std::vector<Canvas*> canvases;
    Scenes::Visit([&](Component& c) {
        if (auto* canvas = dynamic_cast<Canvas*>(&c); canvas && canvas->IsActiveAndEnabled()) canvases.push_back(canvas);
        return true;
    });
    std::vector<FormView> forms;
    for (Canvas* canvas : canvases) {
        for (const auto& child : canvas->Owner().Children()) {
            if (child->IsDestroyed() || !child->ActiveInHierarchy()) continue;
            FormView form;
            form.root = Ref<SceneObject>(child.get());
            form.name = child->Name();
            std::vector<const Text*> labelTexts, texts;
            Collect(*child, form, labelTexts, texts);
            if (form.buttons.empty()) continue;
            for (const Text* t : texts) {
                bool isLabel = false;
                for (const Text* l : labelTexts) isLabel |= (l == t);
                if (!isLabel && !t->GetText().empty()) form.texts.push_back(t->GetText());
            }
            forms.push_back(std::move(form));
        }
    }
    return forms;
}

}  // namespace engine::ui
