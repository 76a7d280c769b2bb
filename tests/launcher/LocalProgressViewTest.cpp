// LocalProgressView, frame by frame: display modes, the 30-step animation, callbacks, threads, destruction.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "engine/SceneObject.h"
#include "engine/tasks/Task.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"
#include "common/Error.h"
#include "launcher/LocalProgressView.h"

namespace {

using engine::ui::ImageKind;
using launchertest::LauncherTest;

// Plays a LocalProgressView on real scene objects one frame at a time and checks bar, label and
// callbacks after each Tick. BuildBar makes the objects and wires them into the view, InitNow runs
// an Init that can finish at once, and the tests then call SetProgress and its relatives and count
// frames. The callbacks write into completed and changed, which the test bodies read. After an
// engine::Scenes::Reset the members must be filled by BuildBar again before they are used.
class LocalProgressViewTest : public LauncherTest {
protected:
    // Track (parent rect) > Bar (rect + image of the given kind) and a percent label.
    void BuildBar(ImageKind kind, float parentWidth) {
        auto& root = engine::Scenes::CreateObject("Progress");
        view = &root.Add<LocalProgressView>();
        auto& trackObject = root.CreateChild("Track");
        track = &trackObject.Add<engine::ui::Rect>();
        track->SetSizeDelta({parentWidth, 20});
        auto& barObject = trackObject.CreateChild("Bar");
        bar = &barObject.Add<engine::ui::Rect>();
        bar->SetSizeDelta({50, 20});
        image = &barObject.Add<engine::ui::Image>();
        image->SetKind(kind);
        text = &root.CreateChild("Percent").Add<engine::ui::Text>();
        // Only the rect is wired, not _progressSliced, so the image kind picks the mode: Plain is
        // shown by the bar's width, Filled by the image's fill amount.
        view->_progressRtsfm = bar;
        view->_progressText = text;
        view->OnProgressComplete = [this] { ++completed; };
        // Reads the view's value inside the callback, which lets a test tell whether the
        // notification comes before or after the store.
        view->OnProgressChanged = [this](float v) { changed.push_back({v, view->GetProgress()}); };
    }
    // Usable only where Init need not wait for a layout, as with a Filled image. A failed ASSERT
    // leaves this helper but not the calling test.
    void InitNow() {
        auto init = view->Init(0);
        ASSERT_TRUE(init.IsDone());
        // Rethrows an error that Init ended with, since a failed task is also done.
        init.GetResult();
        // Whatever Init raised is dropped, so the tests count changes from zero.
        changed.clear();
    }
    float Fill() const { return image->FillAmount(); }

    LocalProgressView* view = nullptr;
    engine::ui::Rect* track = nullptr;
    engine::ui::Rect* bar = nullptr;
    engine::ui::Image* image = nullptr;
    engine::ui::Text* text = nullptr;
    // Neither BuildBar nor InitNow resets this; a test that builds a second view sets it back
    // itself.
    int completed = 0;
    struct Change {
        float value;
        float storedBefore;  // the view's value while the callback ran
    };
    std::vector<Change> changed;
};

TEST_F(LocalProgressViewTest, WidthModeWaitsForTheParentThenAnimatesThirtyStepsToTheValue) {
    BuildBar(ImageKind::Plain, 0);
    auto init = view->Init(0);
    Tick(5);
    EXPECT_FALSE(init.IsDone());  // the parent has no width yet
    track->SetSizeDelta({800, 20});
    Tick();
    ASSERT_TRUE(init.IsDone());
    init.GetResult();
    EXPECT_EQ(view->MaxWidth(), 800);
    EXPECT_EQ(bar->AnchorMin(), (engine::ui::Vector2{0, 0}));
    EXPECT_EQ(bar->AnchorMax(), (engine::ui::Vector2{0, 1}));
    EXPECT_EQ(bar->Width(), 0);
    EXPECT_EQ(bar->SizeDelta().y, 20);  // the height stays
    EXPECT_EQ(text->GetText(), "0%");

    view->SetProgress(0.25f, true);
    // Step 1 within the call, step i after the (i - 1)-th frame.
    EXPECT_NEAR(bar->Width(), 200.0f / 30, 1e-3);
    // The full width is 0.25 * 800 = 200, so a step is about 6.67: frame 1 shows step 2 (13.33)
    // and frame 29 shows step 30 (200).
    for (int frame = 1; frame <= 29; ++frame) {
        Tick();
        SCOPED_TRACE(frame);
        EXPECT_NEAR(bar->Width(), 200.0f * (frame + 1) / 30, 1e-3);
    }
    EXPECT_EQ(text->GetText(), "25%");
    // The last step is on screen, but the animation ends only in the following frame, which is
    // also where completion would be raised.
    EXPECT_TRUE(view->IsAnimating());
    Tick();
    EXPECT_EQ(bar->Width(), 200);
    EXPECT_EQ(text->GetText(), "25%");
    EXPECT_EQ(completed, 0);  // only an end at 1 completes
    EXPECT_EQ(bar->SizeDelta().y, 20);
}

TEST_F(LocalProgressViewTest, ValuesAreClampedAndOnlyAnEndAtOneCompletes) {
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    view->SetProgress(1.5f, true);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value, 1.0f);
    EXPECT_EQ(changed[0].storedBefore, 0.0f);  // raised before the value is stored
    EXPECT_EQ(view->GetProgress(), 1.0f);
    // Step 1 ran inside SetProgress, so 29 frames show step 30; the 30th frame ends the animation
    // and raises completion.
    Tick(29);
    EXPECT_EQ(completed, 0);
    Tick();
    EXPECT_EQ(Fill(), 1.0f);
    EXPECT_EQ(text->GetText(), "100%");
    EXPECT_EQ(completed, 1);
    Tick(40);
    EXPECT_EQ(completed, 1);

    // A value below 0 with the view at 0 animates to 0.
    engine::Scenes::Reset();
    completed = 0;
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    // Clamped to 0, which equals the stored value. Equal values are not ignored, so an animation
    // from 0 to 0 runs, and its end is not at 1.
    view->SetProgress(-1, false);
    EXPECT_TRUE(changed.empty());  // no callback asked for
    EXPECT_TRUE(view->IsAnimating());
    Tick(30);
    EXPECT_EQ(Fill(), 0.0f);
    EXPECT_EQ(completed, 0);
}

TEST_F(LocalProgressViewTest, LowerValuesAreIgnoredAndAnEqualOneRestartsFromTheShownValue) {
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    view->SetProgress(0.5f, true);
    Tick(9);  // step 10 shown
    const float shown = Fill();
    EXPECT_NEAR(shown, 0.5f * 10 / 30, 1e-5);
    // Compared with the stored target 0.5, not with the shown 0.167; measured against the bar it
    // would have passed.
    view->SetProgress(0.4f, true);
    EXPECT_EQ(view->GetProgress(), 0.5f);
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_EQ(Fill(), shown);

    view->SetProgress(0.5f, true);  // passes: the animation starts again from where the bar stands
    EXPECT_EQ(changed.size(), 2u);
    // The rest of the way is split into 30 new steps: 0.1667 + 0.3333 / 30 is about 0.1778.
    EXPECT_NEAR(Fill(), shown + (0.5f - shown) / 30, 1e-5);
    Tick(29);
    EXPECT_NEAR(Fill(), 0.5f, 1e-5);
    EXPECT_TRUE(view->IsAnimating());
}

TEST_F(LocalProgressViewTest, ANewValueDuringAnAnimationContinuesWithoutAJumpBack) {
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    view->SetProgress(0.3f, true);
    Tick(5);
    float last = Fill();
    // The bar stands at step 6 of 30, 0.3 * 6 / 30 = 0.06, and the first new step takes it to 0.06
    // + 0.84 / 30 = 0.088. An old animation still running would pull it back below that.
    view->SetProgress(0.9f, true);
    EXPECT_GE(Fill(), last);
    // The old animation is cancelled: from here the bar only rises, and reaches 0.9 after exactly 30 frames.
    for (int frame = 1; frame <= 30; ++frame) {
        Tick();
        SCOPED_TRACE(frame);
        EXPECT_GE(Fill(), last);
        last = Fill();
        // Frame 28 shows step 29, about 0.872. Frame 29 already shows step 30, which is 0.9 up to
        // rounding, so the bound stops before it.
        if (frame < 29) {
            EXPECT_LT(Fill(), 0.9f - 1e-4);
        }
    }
    // Compared exactly: the closing frame sets the target itself, without the rounding left by the
    // steps.
    EXPECT_EQ(Fill(), 0.9f);
}

TEST_F(LocalProgressViewTest, SlicedModeTouchesOnlyTheSlicedImage) {
    auto& root = engine::Scenes::CreateObject("Progress");
    view = &root.Add<LocalProgressView>();
    auto& slicedObject = root.CreateChild("Sliced");
    auto& rect = slicedObject.Add<engine::ui::Rect>();
    rect.SetSizeDelta({123, 45});
    auto& sliced = slicedObject.Add<engine::ui::SlicedFilledImage>();
    // Differs from the start value given to Init, so the check for 0.2 proves that Init writes the
    // image.
    sliced.SetFillAmount(0.7f);
    view->_progressSliced = &sliced;
    auto init = view->Init(0.2f);
    ASSERT_TRUE(init.IsDone());
    EXPECT_EQ(sliced.FillAmount(), 0.2f);
    // This view has no label and no callbacks, so the animation and the requested notification
    // must do without them.
    view->SetProgress(0.8f, true);
    Tick(30);
    EXPECT_EQ(sliced.FillAmount(), 0.8f);
    EXPECT_EQ(rect.SizeDelta(), (engine::ui::Vector2{123, 45}));
    // Width mode would have moved the anchor to 0.
    EXPECT_EQ(rect.AnchorMin(), (engine::ui::Vector2{0.5f, 0.5f}));
}

TEST_F(LocalProgressViewTest, CallsFromOtherThreadsApplyOnTheMainThreadInArrivalOrder) {
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    std::thread([this] {
        view->SetProgress(0.2f, true);
        view->SetProgress(0.6f, true);
        view->SetProgress(0.4f, true);  // lower than 0.6 when it arrives: ignored
    }).join();
    // The thread has been joined, so all three calls have returned, yet nothing is applied before
    // the next frame.
    EXPECT_EQ(view->GetProgress(), 0.0f);
    EXPECT_TRUE(changed.empty());
    Tick();
    EXPECT_EQ(view->GetProgress(), 0.6f);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].value, 0.2f);
    EXPECT_EQ(changed[1].value, 0.6f);

    // Additions from several threads accumulate: each is added to the value current when it is applied.
    std::vector<std::thread> threads;
    // The threads may arrive in any order, so only the sum is fixed: 0.6 + 4 * 0.05 + 0.1 = 0.9.
    // The tolerance covers rounding that depends on the order.
    for (int i = 0; i < 4; ++i) threads.emplace_back([this] { view->AddProgress(0.05f); });
    threads.emplace_back([this] { view->AddProgressWithoutCallback(0.1f); });
    for (auto& t : threads) t.join();
    changed.clear();
    Tick();
    EXPECT_NEAR(view->GetProgress(), 0.9f, 1e-5);
    EXPECT_EQ(changed.size(), 4u);  // the one without callback raised nothing
    Tick(30);
    EXPECT_NEAR(Fill(), 0.9f, 1e-5);
}

TEST_F(LocalProgressViewTest, DestroyedMidAnimationStopsWhereItWas) {
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "Destroy" : "DestroyNow");
        engine::Scenes::Reset();
        BuildBar(ImageKind::Filled, 800);
        InitNow();
        view->SetProgress(1, true);
        Tick(5);
        const float shown = Fill();
        // Taken before the destruction because view must not be used after it, while the image is
        // still read.
        auto* img = image;  // the component goes, its object and the bar stay
        if (deferred)
            engine::Destroy(view);
        else
            engine::DestroyNow(view);
        // More than the 30 frames of a whole animation: one that went on would reach 1 and
        // complete. It stood at step 6, 0.2, so the deferred case ends at 0.2333.
        Tick(40);
        // A deferred destruction lets the frame it was asked in show one more step.
        EXPECT_NEAR(img->FillAmount(), deferred ? shown + 1.0f / 30 : shown, 1e-5);
        EXPECT_EQ(completed, 0);
        EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
    }
}

TEST_F(LocalProgressViewTest, InitEndsWithTheViewAndFailsWithoutAnImage) {
    BuildBar(ImageKind::Plain, 0);
    auto init = view->Init(0);
    Tick(3);
    EXPECT_FALSE(init.IsDone());
    // Init is still waiting for a parent width here; the destruction must end that wait as
    // cancelled instead of leaving it pending.
    engine::DestroyNow(view);
    Tick();
    ASSERT_TRUE(init.IsDone());
    EXPECT_THROW(init.GetResult(), engine::tasks::OperationCanceled);

    engine::Scenes::Reset();
    auto& root = engine::Scenes::CreateObject("Progress");
    auto& noImage = root.Add<LocalProgressView>();
    noImage._progressRtsfm = &root.CreateChild("Bar").Add<engine::ui::Rect>();
    // The error is kept in the returned task, already done, and comes out at GetResult, not from
    // the call to Init.
    auto failed = noImage.Init(0);
    ASSERT_TRUE(failed.IsDone());
    EXPECT_THROW(failed.GetResult(), common::NullReferenceError);
}

TEST_F(LocalProgressViewTest, PercentRoundsHalvesToEvenAndSmallOperationsDoWhatTheySay) {
    BuildBar(ImageKind::Filled, 800);
    InitNow();
    struct Case {
        float value;
        const char* text;
    };
    // 0.125, 0.375 and 0.625 are exact in binary and give true halves: 12.5 goes to 12, 37.5 to 38
    // and 62.5 to 62. Rounding halves up would show 13% and 63%.
    for (const Case& c : {Case{0.125f, "12%"}, Case{0.135f, "14%"}, Case{0.375f, "38%"}, Case{0.625f, "62%"},
                          Case{0.004f, "0%"}, Case{0.996f, "100%"}}) {
        SCOPED_TRACE(c.value);
        view->SetViewProgress(c.value);
        EXPECT_EQ(text->GetText(), c.text);
        EXPECT_EQ(Fill(), c.value);
    }

    view->ForceSetViewProgress(2);
    EXPECT_EQ(view->GetProgress(), 1.0f);
    EXPECT_EQ(Fill(), 1.0f);
    // Exactly one entry also proves that the SetViewProgress calls in the loop raised no change.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value, 1.0f);
    view->ForceSetViewProgress(0.1f);  // start-up may set any value, also a lower one
    EXPECT_EQ(view->GetProgress(), 0.1f);

    view->SetAlpha(0.5f);  // no group: nothing happens
    auto& group = engine::Scenes::CreateObject("Group").Add<engine::ui::AlphaGroup>();
    view->_canvasGroup = &group;
    view->SetAlpha(1.5f);
    EXPECT_EQ(group.Alpha(), 1.0f);
    view->SetAlpha(-1);
    EXPECT_EQ(group.Alpha(), 0.0f);
    view->SetReservedProgress(0.7f);
    EXPECT_EQ(view->ReservedProgress(), 0.7f);
    // The reserved value is held apart and does not move the progress.
    EXPECT_EQ(view->GetProgress(), 0.1f);
}

}  // namespace
