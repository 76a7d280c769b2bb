#include "launcher/LocalBootstrap.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"
#include "foundation/FLogSaver.h"
#include "foundation/Global.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalProgressView.h"

void LocalBootstrap::Build(engine::Scene& scene, const LocalBootstrapOptions& options) {
    scene.CreateObject("Global").Add<Global>();
    if (options.withLogSaver) scene.CreateObject("FLogSaver").Add<FLogSaver>();

    auto& canvasObject = scene.CreateObject(kCanvasName);
    auto& canvas = canvasObject.Add<engine::ui::Canvas>();
    canvas.SetSize(options.canvasWidth, options.canvasHeight);

    // The bar's track spans the lower part of the canvas; the bar fills it.
    auto& track = canvasObject.CreateChild("ProgressTrack");
    auto& trackRect = track.Add<engine::ui::Rect>();
    trackRect.SetAnchorMin({0.1f, 0.1f});
    trackRect.SetAnchorMax({0.9f, 0.1f});
    trackRect.SetSizeDelta({0, 24});
    auto& barObject = track.CreateChild(kProgressBarName);
    auto& barRect = barObject.Add<engine::ui::Rect>();
    barRect.SetAnchorMin({0, 0});
    barRect.SetAnchorMax({1, 1});
    barRect.SetSizeDelta({0, 0});
    auto& barImage = barObject.Add<engine::ui::Image>();
    barImage.SetKind(engine::ui::ImageKind::Filled);
    barImage.SetFillAmount(0);
    auto& percent = track.CreateChild(kPercentTextName).Add<engine::ui::Text>();
    auto& description = canvasObject.CreateChild(kDescriptionTextName).Add<engine::ui::Text>();

    auto& view = canvasObject.CreateChild("LocalProgressView").Add<LocalProgressView>();
    view._progressRtsfm = &barRect;
    view._progressText = &percent;

    auto& controller = scene.CreateObject("LocalLoadingController").Add<LocalLoadingController>();
    controller.m_DescriptionText = &description;
    controller.m_PrgressView = &view;
    controller.m_LoadPrivacyFormTemplate = options.privacyForm;
    controller.m_LoadNewVersionTemplate = options.newVersionForm;
    controller.m_Canvas = &canvas;
    controller.m_LocalSettings = options.settings;
}

void LocalBootstrap::Register(LocalBootstrapOptions options) {
    engine::Scenes::RegisterBuilder(kScenePath,
                                    [options = std::move(options)](engine::Scene& scene) { Build(scene, options); });
}
