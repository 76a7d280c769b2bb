#pragma once
// A button: click listeners called in the order they were added.
#include <functional>
#include <string>
#include <vector>

#include "common/Listeners.h"
#include "engine/Component.h"

namespace engine::ui {

class Button : public Component {
public:
    using Listener = std::function<void()>;

    int AddClickListener(Listener listener);
    void RemoveClickListener(int id);
    void RemoveAllClickListeners() { listeners_.Clear(); }
    std::size_t ListenerCount() const { return listeners_.Size(); }

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }
    // Active, enabled, interactable, and no alpha group above it refuses input.
    bool IsClickable() const;

    // A user's click: when clickable, calls the listeners present now; one that throws is logged and
    // the others still run. Returns whether the click was taken.
    bool Click();

    // The text of the first Text on the button's object or below it; else the object's name.
    std::string Label() const;

private:
    bool interactable_ = true;
    common::ListenerList<Listener> listeners_;
};

}  // namespace engine::ui
