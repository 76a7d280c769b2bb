/*
 * Builds the update form under the controller's canvas, or with a null parent when there is no
 * canvas. Without a controller or a template nothing is created, and a form lacking its component
 * is reported but left in place.
 */
#include "launcher/states/NewVersionState.h"

#include "engine/SceneObject.h"
#include "foundation/FDebug.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalNewVersionForm.h"

void NewVersionState::Enter() {
    FDebug::Log("NewVersionState: Enter");
    auto* agent = Agent().Get();
    if (!agent) return;
    const engine::Template& formTemplate = agent->LoadNewVersionTemplate();
    if (!formTemplate) {
        FDebug::LogError("NewVersionState:  is null");
        return;
    }
    auto* canvas = agent->Canvas();
    engine::SceneObject& root = formTemplate.Create(canvas ? &canvas->Owner() : nullptr);
    if (!root.Get<LocalNewVersionForm>()) FDebug::LogError("NewVersionState: NewVersionForm component not found");
}
