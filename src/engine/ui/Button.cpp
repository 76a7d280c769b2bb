#include "engine/ui/Button.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Text.h"

namespace engine::ui {

int Button::AddClickListener(Listener listener) {
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Button::RemoveClickListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
}

bool Button::IsClickable() const {
    return interactable_ && IsActiveAndEnabled() && AlphaGroup::EffectiveInteractable(Owner());
}

bool Button::Click() {
    if (!IsClickable()) return false;
    auto listeners = listeners_;  // listeners may add or remove listeners
    for (auto& [id, fn] : listeners) {
        try {
            if (fn) fn();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("non-standard exception in a click listener of " + Owner().Name());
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
