#include "engine/ui/Button.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Text.h"

namespace engine::ui {

int Button::AddClickListener(Listener listener) { return listeners_.Add(std::move(listener)); }

void Button::RemoveClickListener(int id) { listeners_.Remove(id); }

bool Button::IsClickable() const {
    return interactable_ && IsActiveAndEnabled() && AlphaGroup::EffectiveInteractable(Owner());
}

bool Button::Click() {
    if (!IsClickable()) return false;
    for (auto& fn : listeners_.Snapshot()) {  // listeners may add or remove listeners
        try {
            if (fn) fn();
        } catch (...) {
            Log::CurrentException("in a click listener of " + Owner().Name());
        }
    }
    return true;
}

std::string Button::Label() const {
    if (IsDestroyed()) return {};
    if (auto* text = Owner().FindInChildren<Text>(true); text && !text->GetText().empty()) return text->GetText();
    return Owner().Name();
}

}  // namespace engine::ui
