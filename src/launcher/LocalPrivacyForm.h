#pragma once
// The consent form: accept, and two buttons that open the policy pages. Lives on the root object of the
// "LocalPrivacyForm" template, created under the launcher's canvas by PrivacyState.
//
//   auto& root = LocalPrivacyForm::CreateTemplate().Create(&canvas);
//   auto* form = root.Get<LocalPrivacyForm>();
//   form->OnPrivacyAccepted = [] { ... };
//   form->CheckPrivacyAndOpen();
//
// Threads: main thread only. Lifetime: the accept handler's wait ends when the form is destroyed; the
// form destroys its own object 20 frames after the first accept.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Template.h"
#include "engine/tasks/Task.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"

class LocalPrivacyForm : public engine::Component {
public:
    static constexpr const char* TemplateName = "LocalPrivacyForm";
    static constexpr const char* AcceptLabel = "Accept";
    static constexpr const char* PrivacyPolicyLabel = "Privacy Policy";
    static constexpr const char* TermsOfServiceLabel = "Terms of Service";
    static constexpr const char* ExitTrigger = "Exit";
    static constexpr int CloseFrames = 20;

    // The form's template: a hidden root with title, text, the three buttons and the show/close animator.
    static engine::Template CreateTemplate();

    // Widgets the template sets; the animator may be absent.
    void SetWidgets(engine::Ref<engine::ui::Button> acceptBtn, engine::Ref<engine::ui::Button> privacyPolicyBtn,
                    engine::Ref<engine::ui::Button> termsOfServiceBtn, engine::Ref<engine::ui::Animator> formAnim);

    // Wires the buttons and shows the form, unless consent is stored already.
    void CheckPrivacyAndOpen();

    // Called once, on the first accept. One subscriber: assign it.
    std::function<void()> OnPrivacyAccepted;

    bool IsClickable() const { return m_IsClickable; }
    const std::string& PrivacyPolicyUrl() const { return m_PrivacyPolicyUrl; }
    const std::string& TermsOfServiceUrl() const { return m_TermsOfServiceUrl; }

private:
    engine::tasks::Task<> OnAccept();
    void OpenPage(const std::string& url) const;

    engine::Ref<engine::ui::Button> m_AcceptBtn;
    engine::Ref<engine::ui::Button> m_PrivacyPolicyBtn;
    engine::Ref<engine::ui::Button> m_TermsOfServiceBtn;
    engine::Ref<engine::ui::Animator> m_FormAnim;
    bool m_IsClickable = true;
    const std::string m_PrivacyPolicyUrl = "https://lantern.example/en/privacy-policy.html";
    const std::string m_TermsOfServiceUrl = "https://lantern.example/en/terms-of-service.html";
};
