#include "HandOver.h"

#include <typeinfo>

#include "engine/Scenes.h"
#include "engine/Time.h"
#include "launcher/FSM.h"
#include "launcher/LocalLoadingController.h"

bool HandOverWatch::SceneLoaded() const {
    for (auto* scene : engine::Scenes::Loaded())
        if (scene->Path() == scenePath_) return true;
    return false;
}

void HandOverWatch::NoteState() {
    if (!controllerSeen_) {
        controller_ = engine::Scenes::FindFirst<LocalLoadingController>();
        controllerSeen_ = static_cast<bool>(controller_);
    }
    auto* controller = controller_.Get();
    if (!controller || !controller->m_FSM || !controller->m_FSM->CurState()) return;
    lastState_ = fsm_detail::TypeName(typeid(*controller->m_FSM->CurState()));
}

void HandOverWatch::BeforeFrame() { loadedAtStart_ = frame_ == 0 && SceneLoaded(); }

bool HandOverWatch::AfterFrame() {
    NoteState();
    if (frame_ != 0 || !loadedAtStart_ || !SceneLoaded()) return false;
    frame_ = engine::Time::FrameCount();
    return true;
}
