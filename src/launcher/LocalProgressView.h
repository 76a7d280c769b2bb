#pragma once
// The launcher's progress bar. Every accepted value (0..1, never lower than the current one) is shown by an
// animation of 30 steps, one per frame at Stage::FrameEnd, from where the bar stands to the new value; a new
// value cancels the running animation and continues from the shown position.
//
// Display modes, chosen by Init from the scene fields:
//   width mode      _progressRtsfm set, its image not filled: bar width = min + (max - min) x value
//   fill mode       _progressRtsfm set, its image filled:      the image's fill amount = value
//   sliced mode     _progressRtsfm absent:                      _progressSliced's fill amount = value
//
// Threads: SetProgress / AddProgress / AddProgressWithoutCallback from any thread (applied on the main
// thread, in the order they arrive there; at once when called there). Everything else: main thread.
// Lifetime: destroying the view cancels its animation; its Init wait ends with the view.
#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/tasks/Task.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"
#include "launcher/LocalUtility.h"

class LocalProgressView : public engine::Component {
public:
    // Set in the scene.
    engine::Ref<engine::ui::Rect> _progressRtsfm;
    engine::Ref<engine::ui::SlicedFilledImage> _progressSliced;
    engine::Ref<engine::ui::Text> _progressText;
    engine::Ref<engine::ui::AlphaGroup> _canvasGroup;

    std::function<void()> OnProgressComplete;
    std::function<void(float)> OnProgressChanged;

    // Prepares the display mode (width mode waits until the bar's parent has a width), then shows
    // startProgress at once. Fails with a NullReferenceError when the bar's object has no image.
    engine::tasks::Task<> Init(float startProgress);

    void SetProgress(float progress, bool needCallback);
    void AddProgress(float delta);
    void AddProgressWithoutCallback(float delta);
    float GetProgress() const { return m_Progress; }
    void SetAlpha(float alpha);
    void SetReservedProgress(float value) { m_ReservedProgressValue = value; }
    float ReservedProgress() const { return m_ReservedProgressValue; }
    // Clamps, sets the value, shows it at once and raises OnProgressChanged.
    void ForceSetViewProgress(float progress);

    void SetProgressInternal(float progress, bool needCallback);
    engine::tasks::Task<> EndViewProgressAsync(float targetProgress);
    // One display step (no clamping) and the percent label.
    void SetViewProgress(float value);

    float MaxWidth() const { return _maxWidth; }
    bool IsAnimating() const { return static_cast<bool>(m_Cts); }

protected:
    void OnDestroy() override;

private:
    static engine::tasks::Task<> ApplyOnMainThread(engine::Ref<LocalProgressView> self, float value, bool isDelta,
                                                   bool needCallback);
    float ShownValue() const;

    float _minWidth = 0;
    float _maxWidth = 0;
    engine::Ref<engine::ui::Image> m_ProgressImg;
    engine::ui::ImageKind m_ImgType = engine::ui::ImageKind::Plain;
    LocalUtility::Cts::Source m_Cts;
    float m_Progress = 0;
    float m_ReservedProgressValue = 0;
};
