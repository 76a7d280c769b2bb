/*
 * Tests the UI components without a screen, on a canvas of 800 by 600 that the fixture builds for
 * each test. They cover rect sizes, image fill, group alpha, button clicks, animator states and
 * the text drawing of a scene. Components find their surroundings through the object tree, so each
 * test first builds parents and children and then reads values that depend on both. Animators are
 * mostly stepped by hand, and in one test by the frame loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HeadlessRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"
#include "support/FrameTest.h"

using namespace engine;
using namespace engine::ui;

namespace {
class UiTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Log::SetConsoleEnabled(false);
        canvasObject = &Scenes::CreateObject("Canvas");
        canvas = &canvasObject->Add<Canvas>();
        canvas->SetSize(800, 600);
    }
    void TearDown() override {
        FrameTest::TearDown();
        Log::SetConsoleEnabled(true);
    }
    // Anchors are fractions of the parent rect; the size delta is in canvas units and is added to
    // the span between them.
    Rect& AddRect(SceneObject& parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta) {
        auto& r = parent.CreateChild(name).Add<Rect>();
        r.SetAnchorMin(anchorMin);
        r.SetAnchorMax(anchorMax);
        r.SetSizeDelta(sizeDelta);
        return r;
    }
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};
}  // namespace

TEST_F(UiTest, RectSizeFollowsItsAnchorsInsideTheParentRect) {
    auto& frame = AddRect(*canvasObject, "Frame", {0, 0}, {1, 1}, {0, 0});  // stretched: 800 x 600
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, sizeDelta;
        float width, height;
    };
    // Size is parent size times anchor span, plus size delta. For "half width" that is 800 * (0.75
    // - 0.25) + 0 = 400 wide and 600 * 0 + 30 = 30 high. A negative delta works as a margin: 800 -
    // 40 = 760.
    const Case cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0, 0}, 800, 600},
        {"stretched with margins", {0, 0}, {1, 1}, {-40, -100}, 760, 500},
        {"left edge, fixed width", {0, 0}, {0, 1}, {200, 0}, 200, 600},
        {"half width", {0.25f, 0.5f}, {0.75f, 0.5f}, {0, 30}, 400, 30},
        {"point anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {120, 40}, 120, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& r = AddRect(frame.Owner(), c.name, c.anchorMin, c.anchorMax, c.sizeDelta);
        EXPECT_FLOAT_EQ(r.Width(), c.width);
        EXPECT_FLOAT_EQ(r.Height(), c.height);
        EXPECT_EQ(r.ParentRect(), &frame);
    }
    // Widths follow the parent as it changes; a rect without a parent rect measures its size delta.
    canvas->SetSize(1000, 600);
    // The frame was never touched, so its width must be worked out from the canvas as it is now.
    EXPECT_FLOAT_EQ(frame.Width(), 1000);
    auto& loose = Scenes::CreateObject("Loose").Add<Rect>();
    loose.SetSizeDelta({300, 50});
    EXPECT_EQ(loose.ParentRect(), nullptr);
    EXPECT_FLOAT_EQ(loose.Width(), 300);
}

TEST_F(UiTest, FillAmountIsClampedAndGroupAlphaMultipliesDownTheTree) {
    auto& image = canvasObject->CreateChild("Bar").Add<Image>();
    image.SetKind(ImageKind::Filled);
    // Values outside 0 to 1 go to the nearer end. NaN, which fails ordinary comparisons, has to
    // come out as 0.
    const std::pair<float, float> fills[] = {{0.25f, 0.25f}, {1.5f, 1}, {-1, 0}, {std::nanf(""), 0}};
    for (auto [in, out] : fills) {
        image.SetFillAmount(in);
        EXPECT_FLOAT_EQ(image.FillAmount(), out) << in;
    }
    // Whether a fill is shown depends on the kind alone: Filled and Sliced show it, Plain does
    // not.
    EXPECT_TRUE(image.ShowsFill());
    image.SetKind(ImageKind::Plain);
    EXPECT_FALSE(image.ShowsFill());
    auto& sliced = canvasObject->CreateChild("Sliced").Add<SlicedFilledImage>();
    EXPECT_EQ(sliced.Kind(), ImageKind::Sliced);
    EXPECT_TRUE(sliced.ShowsFill());

    // The leaf has no group of its own, so its alpha is the product of the groups above it: 0.5 *
    // 0.5 = 0.25.
    auto& outer = canvasObject->Add<AlphaGroup>();
    auto& panel = canvasObject->CreateChild("Panel");
    auto& inner = panel.Add<AlphaGroup>();
    auto& leaf = panel.CreateChild("Leaf");
    outer.SetAlpha(0.5f);
    inner.SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(AlphaGroup::EffectiveAlpha(leaf), 0.25f);
    // Alpha is clamped when set: 7 is stored as 1, and -2 as 0, which makes the whole product 0
    // whatever the outer group holds.
    inner.SetAlpha(7);
    EXPECT_FLOAT_EQ(inner.Alpha(), 1);
    inner.SetAlpha(-2);
    EXPECT_FLOAT_EQ(AlphaGroup::EffectiveAlpha(leaf), 0);
}

TEST_F(UiTest, ButtonCallsItsListenersInOrderOnlyWhileClickable) {
    auto& object = canvasObject->CreateChild("AcceptButton");
    auto& button = object.Add<Button>();
    object.CreateChild("Label").Add<Text>("Accept");
    std::vector<std::string> calls;
    button.AddClickListener([&] { calls.push_back("first"); });
    // The returned id picks out this one listener for removal; the order of the others is
    // unchanged.
    int removed = button.AddClickListener([&] { calls.push_back("removed"); });
    button.AddClickListener([&] { throw std::runtime_error("listener broke"); });
    // Adds a listener while the list is being run. It must wait for the next click, so the first
    // click gives "first", "last" and the second gives those two and then the new one.
    button.AddClickListener([&] {
        calls.push_back("last");
        button.AddClickListener([&] { calls.push_back("added during a click"); });
    });
    button.RemoveClickListener(removed);
    EXPECT_EQ(button.Label(), "Accept");

    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));  // a throwing listener does not stop the rest

    calls.clear();
    // Three separate reasons refuse a click: the button's own flag, a group above it, and an
    // inactive object. Each is undone before the next is tried, so every refusal has a single
    // cause.
    button.SetInteractable(false);
    EXPECT_FALSE(button.Click());
    button.SetInteractable(true);
    canvasObject->Add<AlphaGroup>().SetInteractable(false);
    EXPECT_FALSE(button.Click());
    canvasObject->Get<AlphaGroup>()->SetInteractable(true);
    object.SetActive(false);
    EXPECT_FALSE(button.Click());
    EXPECT_TRUE(calls.empty());
    object.SetActive(true);
    EXPECT_TRUE(button.Click());
    // One "added during a click" shows that the refused clicks ran no listeners. This second click
    // adds another one, which is not called yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last", "added during a click"}));
}

namespace {
// A state lists its name, its length in seconds, whether it loops and the state that follows it.
// Show lasts 0.5 s and leads to Idle, which loops every second; the Exit trigger leads to Close.
// The first state added is the one the layer starts in.
Animator& MakeFormAnimator(SceneObject& object) {
    auto& a = object.Add<Animator>();
    a.AddState(0, {"Show", 0.5f, false, "Idle"});
    a.AddState(0, {"Idle", 1.0f, true, ""});
    a.AddState(0, {"Close", 0.3f, false, ""});
    a.AddTransition(0, {"", "Exit", "Close"});
    return a;
}
}  // namespace

TEST_F(UiTest, AnimatorRestartsTheCurrentStateAndFollowsTriggers) {
    auto& form = canvasObject->CreateChild("Form");
    auto& anim = MakeFormAnimator(form);
    EXPECT_EQ(anim.CurrentState(0).name, "Show");
    anim.Update(0.2f);
    // 0.2 s of the 0.5 s long Show is 0.4. Normalized time is a share of the state's length, not
    // seconds.
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.4f, 1e-6);

    // Restart: play the state the layer is in from 0 and apply at once.
    anim.Play(anim.CurrentState(0).name, -1, 0);
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.4f, 1e-6);  // takes effect at the next update
    // A zero step applies the waiting Play without moving time on, so the state stands at exactly
    // 0.
    anim.Update(0);
    EXPECT_EQ(anim.CurrentState(0).name, "Show");
    EXPECT_FLOAT_EQ(anim.CurrentState(0).normalizedTime, 0);

    // Show ends into the looping Idle, carrying the time left over.
    anim.Update(0.6f);
    EXPECT_EQ(anim.CurrentState(0).name, "Idle");
    // 0.6 s is 0.1 s more than Show lasts, and that rest counts towards Idle: 0.1 / 1.0 = 0.1.
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.1f, 1e-5);
    anim.Update(1.0f);
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.1f, 1e-5);  // looped once

    anim.SetTrigger("Exit");
    anim.Update(0.15f);
    EXPECT_EQ(anim.CurrentState(0).name, "Close");
    // The trigger is taken at the start of the update, so the whole step counts for Close: 0.15 /
    // 0.3 = 0.5.
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.5f, 1e-5);
    EXPECT_FALSE(anim.IsTriggerSet("Exit"));  // used up
    anim.Update(5);
    EXPECT_FLOAT_EQ(anim.CurrentState(0).normalizedTime, 1);  // stays at its end

    anim.SetTrigger("Unused");
    anim.Update(0.1f);
    EXPECT_TRUE(anim.IsTriggerSet("Unused"));  // no transition takes it: it stays set
    // An unknown name fails in the call itself, not at the next update.
    EXPECT_THROW(anim.Play("Missing"), std::invalid_argument);
}

TEST_F(UiTest, AnimatorLooksAStateUpOnAllLayersAndRunsWithTheFrames) {
    auto& object = canvasObject->CreateChild("Form");
    auto& anim = MakeFormAnimator(object);
    int glow = anim.AddLayer("Glow");
    anim.AddState(glow, {"Pulse", 2.0f, true, ""});
    anim.AddState(glow, {"Flash", 1.0f, false, ""});
    // Without a layer the name is looked up on all of them, and a layer that lacks it carries on:
    // layer 0 stays in Show.
    anim.Play("Flash");  // only the glow layer has it
    anim.Update(0);
    EXPECT_EQ(anim.CurrentState(glow).name, "Flash");
    EXPECT_EQ(anim.CurrentState(0).name, "Show");
    // With a layer given, only that one is searched, so a state that exists elsewhere doesn't
    // help.
    EXPECT_THROW(anim.Play("Flash", 0), std::invalid_argument);

    FrameLoop::Instance().RunFrames(3);  // 0.3 s through the component's own update
    // Both layers advance by the same 0.3 s but have states of different length: 0.3 / 0.5 = 0.6
    // for Show and 0.3 / 1.0 = 0.3 for Flash.
    EXPECT_NEAR(anim.CurrentState(0).normalizedTime, 0.6f, 1e-5);
    EXPECT_NEAR(anim.CurrentState(glow).normalizedTime, 0.3f, 1e-5);
}

TEST_F(UiTest, HeadlessRendererDrawsTheActiveTree) {
    auto& bar = AddRect(*canvasObject, "Bar", {0, 0}, {0, 1}, {200, 0});
    auto& image = bar.Owner().Add<Image>();
    image.SetKind(ImageKind::Filled);
    image.SetFillAmount(0.25f);
    canvasObject->CreateChild("Percent").Add<Text>("25%");
    auto& hidden = canvasObject->CreateChild("Hidden");
    hidden.Add<Text>("not shown");
    hidden.SetActive(false);
    auto& ok = canvasObject->CreateChild("Ok");
    ok.Add<Button>().SetInteractable(false);
    // Each level of the tree is indented by two spaces, with children in the order they were
    // created. Bar gets its 600 from anchors stretched over the canvas height and its 200 from the
    // size delta. An inactive object leaves no line at all, while a disabled button is still drawn
    // and marked.
    EXPECT_EQ(HeadlessRenderer::RenderScenes(),
              "Canvas [rect 800x600]\n"
              "  Bar [rect 200x600] [image filled fill=0.25]\n"
              "  Percent [text \"25%\"]\n"
              "  Ok [button disabled]\n");
}
