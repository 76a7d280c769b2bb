/*
 * Decides at Enter whether consent still has to be asked for, and leads to CheckVMSState on every
 * path that has a controller. Only the path that shows the form waits; the others request the
 * change before Enter returns.
 */
#include "launcher/states/PrivacyState.h"

#include "engine/SceneObject.h"
#include "foundation/FDebug.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalPrivacyForm.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/CheckVMSState.h"

void PrivacyState::Init() { FDebug::Log("PrivacyState: Init"); }

void PrivacyState::Enter() {
    FDebug::Log("PrivacyState: Enter");
    auto* agent = Agent().Get();
    if (!agent) return;
    if (LocalUtility::IsLocalPrivacyAccepted()) {
        agent->ChangeFSMState<CheckVMSState>();
        return;
    }
    const engine::Template& formTemplate = agent->LoadPrivacyFormTemplate();
    if (!formTemplate) {
        // The template's text form is empty when there is none.
        FDebug::LogError("PrivacyState:  is null");
        agent->ChangeFSMState<CheckVMSState>();
        return;
    }
    auto* canvas = agent->Canvas();
    engine::SceneObject& root = formTemplate.Create(canvas ? &canvas->Owner() : nullptr);
    auto* form = root.Get<LocalPrivacyForm>();
    if (!form) {
        FDebug::LogError("PrivacyState: PrivacyForm component not found");
        agent->ChangeFSMState<CheckVMSState>();
        return;
    }
    // The form can outlive the controller, so the callback looks it up again through the reference
    // instead of keeping the raw pointer. It is attached before the form opens, so no acceptance
    // can be missed.
    engine::Ref<LocalLoadingController> controller(agent);
    form->OnPrivacyAccepted = [controller] {
        if (auto* c = controller.Get()) c->ChangeFSMState<CheckVMSState>();
    };
    form->CheckPrivacyAndOpen();
}

void PrivacyState::Exit() { FDebug::Log("PrivacyState: Exit"); }

void PrivacyState::LogicalUpdate() { FDebug::Log("PrivacyState: LogicalUpdate"); }
