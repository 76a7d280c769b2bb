/*
 * Runs NewVersionState alone on the fixture's manual clock, first with a usable form template and
 * then with templates that cannot give a form. The template goes onto the controller before Start,
 * because Start switches the machine on at once. Results are read from the captured log lines, the
 * buttons FindForms reports and the URLs App recorded. In each case the launcher has to remain in
 * this state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatesFixture.h"
#include "engine/App.h"
#include "engine/SceneObject.h"
#include "engine/ui/Forms.h"
#include "engine/ui/Text.h"
#include "launcher/LocalNewVersionForm.h"
#include "launcher/states/NewVersionState.h"

using engine::LogType;

TEST(NewVersionStateTest, TheFormOpensTheStorePageOnEveryClickAndTheLauncherStaysThere) {
    statestest::StatesFixture f;
    f.controller->m_LoadNewVersionTemplate = LocalNewVersionForm::CreateTemplate();
    f.Start<NewVersionState>();
    EXPECT_EQ(f.Texts().back(), "NewVersionState: Enter");
    ASSERT_NE(f.canvas->Owner().FindChild("LocalNewVersionForm"), nullptr);
    // No clickable button before the form has started and wired it.
    EXPECT_TRUE(engine::ui::FindForms().empty());

    f.Tick();
    auto forms = engine::ui::FindForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].name, "LocalNewVersionForm");
    ASSERT_EQ(forms[0].labels, std::vector<std::string>{"Go"});
    // No frame passes between the clicks, so a button that switched itself off after the first one
    // would leave fewer than the three URLs and three log lines expected below.
    for (int i = 0; i < 3; ++i) forms[0].buttons[0]->Click();

    const std::string url = "https://play.google.com/store/apps/details?id=" + engine::App::Identifier();
    ASSERT_FALSE(engine::App::Identifier().empty());
    EXPECT_EQ(engine::App::OpenedUrls(), std::vector<std::string>(3, url));
    EXPECT_EQ(f.Count("Url:" + url), 3);
    f.Frames(100);
    EXPECT_TRUE(f.Is<NewVersionState>());
    EXPECT_EQ(engine::ui::FindForms().size(), 1u);
    EXPECT_TRUE(f.OfType(LogType::Error).empty());
}

TEST(NewVersionStateTest, AMissingTemplateOrFormIsOneErrorLine) {
    struct Case {
        const char* name;
        engine::Template formTemplate;
        const char* error;
    };
    const Case cases[] = {
        {"no template", engine::Template(), "NewVersionState:  is null"},
        {"no form component",
         engine::Template("Bare", [](engine::SceneObject& root) { root.Add<engine::ui::Text>("no form here"); }),
         "NewVersionState: NewVersionForm component not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statestest::StatesFixture f;
        f.controller->m_LoadNewVersionTemplate = c.formTemplate;
        f.Start<NewVersionState>();
        f.Frames(5);
        // Comparing the whole list after five frames also proves that the error is not logged
        // again on later frames.
        EXPECT_EQ(f.OfType(LogType::Error), std::vector<std::string>{c.error});
        EXPECT_TRUE(f.Is<NewVersionState>());
        EXPECT_TRUE(engine::App::OpenedUrls().empty());
    }
}
