/*
 * Runs the consent step through to the state after the version check on a manual clock, so the
 * closing delay is measured in frames and not in real seconds. PrivacyEnv sets the template and
 * the global address; a stored PrivacyKey must be written after it is constructed and before
 * Start, which switches the machine on. Tests that click let one Tick pass first, so the form can
 * start and wire its buttons. Accepting has three results that are checked separately: the stored
 * key, the state change and the later removal of the form object.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StatesFixture.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Forms.h"
#include "engine/ui/Text.h"
#include "launcher/LocalPrivacyForm.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/CheckVMSState.h"
#include "launcher/states/PrivacyState.h"

using engine::LogType;
using engine::ui::Button;

namespace {

// The consent state before the version check, which here goes straight on (remote content off, global
// address set) to the configuration placeholder.
struct PrivacyEnv {
    statestest::StatesFixture f;
    explicit PrivacyEnv(engine::Template formTemplate = LocalPrivacyForm::CreateTemplate()) {
        f.controller->m_LoadPrivacyFormTemplate = std::move(formTemplate);
        f.Globals().GlobalUrl = "http://global.example/";
    }
    void Start() { f.Start<PrivacyState, CheckVMSState, CheckConfigState>(); }
    engine::SceneObject* FormObject() const { return f.canvas->Owner().FindChild(LocalPrivacyForm::TemplateName); }
    // Null both when the form object is gone and when the object has no LocalPrivacyForm on it.
    LocalPrivacyForm* Form() const {
        auto* object = FormObject();
        return object ? object->Get<LocalPrivacyForm>() : nullptr;
    }
    // Pairs labels[i] with buttons[i] across the open forms and gives null when no label matches.
    // The pointer belongs to the form, so it must not be used once the form object is destroyed.
    Button* ButtonLabelled(const std::string& label) const {
        for (const auto& form : engine::ui::FindForms())
            for (std::size_t i = 0; i < form.buttons.size(); ++i)
                if (form.labels[i] == label) return form.buttons[i].Get();
        return nullptr;
    }
    // Errors come first and exceptions after them, so the list is not in time order when both
    // kinds were logged.
    std::vector<std::string> Problems() const {
        auto out = f.OfType(LogType::Error);
        for (const auto& l : f.OfType(LogType::Exception)) out.push_back(l);
        return out;
    }
};

class PrivacyStateStoredTest : public ::testing::TestWithParam<std::optional<int>> {};

}  // namespace

// Only a stored 1 counts as consent; anything else asks again.
TEST_P(PrivacyStateStoredTest, OnlyAStoredOneSkipsTheForm) {
    PrivacyEnv e;
    // With no parameter nothing is written, so the NoKey case tests a missing key and the Key0
    // case a stored 0.
    if (GetParam()) engine::Preferences::SetInt("PrivacyKey", *GetParam());
    e.Start();
    e.f.Frames(5);
    // An empty optional never equals 1, so NoKey takes the same branch as 0 and 2.
    const bool accepted = GetParam() == 1;
    if (accepted) {
        EXPECT_EQ(e.f.Count("CheckVMSState: Enter"), 1);
        EXPECT_EQ(e.FormObject(), nullptr);
        EXPECT_TRUE(engine::ui::FindForms().empty());
    } else {
        EXPECT_TRUE(e.f.Is<PrivacyState>());
        auto forms = engine::ui::FindForms();
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_EQ(forms[0].name, "LocalPrivacyForm");
        EXPECT_EQ(forms[0].labels, (std::vector<std::string>{"Accept", "Privacy Policy", "Terms of Service"}));
        EXPECT_EQ(forms[0].root.Get()->Parent(), &e.f.canvas->Owner());
    }
    EXPECT_EQ(e.f.Count("PrivacyState: Enter"), 1);
    // Past the version check only the configuration placeholder complains.
    const auto expected = accepted ? std::vector<std::string>{"CheckConfigState: not built yet"} : std::vector<std::string>{};
    EXPECT_EQ(e.Problems(), expected);
}

// The generator gives NoKey, Key0, Key1 and Key2, since gtest parameter names must be unique and
// may not hold characters such as spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Stored, PrivacyStateStoredTest, ::testing::Values(std::nullopt, 0, 1, 2),
                         [](const auto& info) { return info.param ? "Key" + std::to_string(*info.param) : "NoKey"; });

TEST(PrivacyStateTest, AcceptingStoresConsentOnceGoesOnAndClosesTheForm) {
    PrivacyEnv e;
    e.Start();
    e.f.Tick();
    auto* form = e.Form();
    ASSERT_NE(form, nullptr);
    // The show animation starts over when the form opens.
    auto* anim = e.FormObject()->Get<engine::ui::Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->CurrentState(0).name, "Show");

    Button* accept = e.ButtonLabelled("Accept");
    Button* policy = e.ButtonLabelled("Privacy Policy");
    Button* terms = e.ButtonLabelled("Terms of Service");
    ASSERT_TRUE(accept && policy && terms);
    policy->Click();
    policy->Click();
    terms->Click();
    const std::vector<std::string> opened = {form->PrivacyPolicyUrl(), form->PrivacyPolicyUrl(),
                                             form->TermsOfServiceUrl()};
    EXPECT_EQ(engine::App::OpenedUrls(), opened);
    e.f.Frames(3);
    EXPECT_TRUE(e.f.Is<PrivacyState>());

    // Two taps in one frame: one consent, one state change.
    accept->Click();
    accept->Click();
    // The form stops taking clicks within the first accept itself, before a frame has run. That is
    // why the second accept and the two link clicks below have no effect.
    EXPECT_FALSE(form->IsClickable());
    EXPECT_TRUE(anim->IsTriggerSet("Exit"));
    engine::Preferences::Reload();  // what the store file holds
    EXPECT_EQ(engine::Preferences::GetInt("PrivacyKey"), 1);
    policy->Click();
    terms->Click();
    EXPECT_EQ(engine::App::OpenedUrls(), opened);

    e.f.Tick();
    EXPECT_FALSE(e.f.Is<PrivacyState>());
    // The form closes 20 frames after the accept, counted from the next frame.
    engine::Ref<engine::SceneObject> object(e.FormObject());
    e.f.Frames(18);
    EXPECT_TRUE(object);
    e.f.Tick();
    EXPECT_FALSE(object);
    // Extra frames after the form has gone, so a second exit or a second version check would show
    // up in the counts.
    e.f.Frames(10);
    EXPECT_EQ(e.f.Count("PrivacyState: Exit"), 1);
    EXPECT_EQ(e.f.Count("CheckVMSState: Enter"), 1);
    EXPECT_TRUE(e.f.Is<CheckConfigState>());
    EXPECT_TRUE(e.Problems() == std::vector<std::string>{"CheckConfigState: not built yet"})
        << ::testing::PrintToString(e.Problems());
}

TEST(PrivacyStateTest, AFormDestroyedWhileClosingIsNotDestroyedAgain) {
    PrivacyEnv e;
    e.Start();
    e.f.Tick();
    ASSERT_NE(e.ButtonLabelled("Accept"), nullptr);
    e.ButtonLabelled("Accept")->Click();
    e.f.Frames(5);
    // Only 5 of the 20 closing frames have passed, so the delayed close is still pending. The 30
    // frames that follow carry it past its due time, where it has to find the object gone and do
    // nothing.
    engine::DestroyNow(e.FormObject());
    e.f.Frames(30);
    EXPECT_EQ(e.FormObject(), nullptr);
    EXPECT_TRUE(e.Problems() == std::vector<std::string>{"CheckConfigState: not built yet"})
        << ::testing::PrintToString(e.Problems());
    EXPECT_EQ(engine::Preferences::GetInt("PrivacyKey"), 1);
}

// The animator is optional: without one there is no restart and no closing trigger, the rest holds.
TEST(PrivacyStateTest, AFormWithoutAnAnimatorOpensAndCloses) {
    PrivacyEnv e(engine::Template(LocalPrivacyForm::TemplateName, [](engine::SceneObject& root) {
        // Built inactive so the form cannot start before SetWidgets has given it its buttons.
        root.SetActive(false);
        auto add = [&](const char* name) -> Button& {
            auto& object = root.CreateChild(name);
            object.Add<engine::ui::Text>(name);
            return object.Add<Button>();
        };
        auto& accept = add("Accept");
        auto& policy = add("Privacy Policy");
        auto& terms = add("Terms of Service");
        root.Add<LocalPrivacyForm>().SetWidgets(accept, policy, terms, nullptr);
    }));
    e.Start();
    e.f.Tick();
    ASSERT_NE(e.ButtonLabelled("Accept"), nullptr);
    engine::Ref<engine::SceneObject> object(e.FormObject());
    e.ButtonLabelled("Accept")->Click();
    // Five frames more than the closing delay of 20, so the form must be gone by now.
    e.f.Frames(25);
    EXPECT_FALSE(object);
    EXPECT_TRUE(e.f.Is<CheckConfigState>());
    EXPECT_TRUE(e.Problems() == std::vector<std::string>{"CheckConfigState: not built yet"})
        << ::testing::PrintToString(e.Problems());
}

TEST(PrivacyStateTest, AMissingTemplateOrFormSkipsConsentForThisStart) {
    struct Case {
        const char* name;
        engine::Template formTemplate;
        const char* error;
        // True when the template was instantiated under the canvas before the form lookup failed;
        // that object then stays there. An empty template leaves nothing behind.
        bool copyLeft;
    };
    const Case cases[] = {
        {"no template", engine::Template(), "PrivacyState:  is null", false},
        {"no form component",
         engine::Template("Bare", [](engine::SceneObject& root) { root.Add<engine::ui::Text>("no form here"); }),
         "PrivacyState: PrivacyForm component not found", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivacyEnv e(c.formTemplate);
        e.Start();
        e.f.Frames(3);
        // The order matters: the consent state's own error comes first, then the placeholder's,
        // which proves the machine went on past the version check.
        EXPECT_EQ(e.f.OfType(LogType::Error),
                  (std::vector<std::string>{c.error, "CheckConfigState: not built yet"}));
        EXPECT_EQ(e.f.Count("CheckVMSState: Enter"), 1);
        // Skipping must not count as consent: with no key stored, the next start asks again.
        EXPECT_FALSE(engine::Preferences::HasKey("PrivacyKey"));
        EXPECT_EQ(e.f.canvas->Owner().FindChild("Bare") != nullptr, c.copyLeft);
    }
}
