#include "launcher/LocalPrivacyForm.h"

#include "engine/App.h"
#include "engine/SceneObject.h"
#include "engine/tasks/Waits.h"
#include "engine/ui/Text.h"
#include "launcher/LocalUtility.h"

using engine::Ref;
using engine::SceneObject;
using engine::ui::Animator;
using engine::ui::Button;

namespace {

Button& AddButton(SceneObject& root, const char* name, const char* label) {
    auto& object = root.CreateChild(name);
    object.Add<engine::ui::Text>(label);
    return object.Add<Button>();
}

}  // namespace

engine::Template LocalPrivacyForm::CreateTemplate() {
    return engine::Template(TemplateName, [](SceneObject& root) {
        root.SetActive(false);
        root.CreateChild("Title").Add<engine::ui::Text>("Privacy Policy and Terms of Service");
        root.CreateChild("Message").Add<engine::ui::Text>(
            "Please read our Privacy Policy and Terms of Service. Accept them to continue.");
        auto& accept = AddButton(root, "AcceptBtn", AcceptLabel);
        auto& policy = AddButton(root, "PrivacyPolicyBtn", PrivacyPolicyLabel);
        auto& terms = AddButton(root, "TermsOfServiceBtn", TermsOfServiceLabel);
        auto& anim = root.Add<Animator>();
        anim.AddState(0, {"Show", 0.25f, false, "Idle"});
        anim.AddState(0, {"Idle", 1.0f, true, ""});
        anim.AddState(0, {"Close", 0.25f, false, ""});
        anim.AddTransition(0, {"", ExitTrigger, "Close"});
        root.Add<LocalPrivacyForm>().SetWidgets(accept, policy, terms, anim);
    });
}

void LocalPrivacyForm::SetWidgets(Ref<Button> acceptBtn, Ref<Button> privacyPolicyBtn, Ref<Button> termsOfServiceBtn,
                                  Ref<Animator> formAnim) {
    m_AcceptBtn = acceptBtn;
    m_PrivacyPolicyBtn = privacyPolicyBtn;
    m_TermsOfServiceBtn = termsOfServiceBtn;
    m_FormAnim = formAnim;
}

void LocalPrivacyForm::CheckPrivacyAndOpen() {
    if (LocalUtility::IsLocalPrivacyAccepted()) return;
    Ref<LocalPrivacyForm> self(this);
    if (auto* b = m_AcceptBtn.Get())
        b->AddClickListener([self] {
            if (auto* form = self.Get()) form->OnAccept().Forget();
        });
    if (auto* b = m_PrivacyPolicyBtn.Get())
        b->AddClickListener([self] {
            if (auto* form = self.Get()) form->OpenPage(form->m_PrivacyPolicyUrl);
        });
    if (auto* b = m_TermsOfServiceBtn.Get())
        b->AddClickListener([self] {
            if (auto* form = self.Get()) form->OpenPage(form->m_TermsOfServiceUrl);
        });
    Owner().SetActive(true);
    // Replays the show animation from its start, posed at once (a form without an animator has none).
    if (auto* anim = m_FormAnim.Get()) {
        anim->Play(anim->CurrentState(0).name, -1, 0);
        anim->Update(0);
    }
}

void LocalPrivacyForm::OpenPage(const std::string& url) const {
    if (m_IsClickable) engine::App::OpenUrl(url);
}

engine::tasks::Task<> LocalPrivacyForm::OnAccept() {
    if (!m_IsClickable) co_return;
    m_IsClickable = false;
    LocalUtility::SetIsLocalPrivacyAccepted(true);
    if (OnPrivacyAccepted) OnPrivacyAccepted();
    if (auto* anim = m_FormAnim.Get()) anim->SetTrigger(ExitTrigger);
    Ref<SceneObject> owner(&Owner());
    const bool cancelled =
        co_await engine::tasks::DelayFrames(CloseFrames, engine::Stage::Update, engine::tasks::DestroyToken(*this))
            .OrCancelled();
    // Nothing of this form is touched once the wait was cancelled: it may be gone.
    if (cancelled) co_return;
    if (auto* object = owner.Get()) engine::Destroy(object);
}
