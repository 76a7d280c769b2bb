#pragma once
// The bootstrap scene: Global, the log saver, the canvas with the progress bar, its percent label and the
// description text, and the launcher's controller, in this order (components start in scene order, so
// the log saver captures the controller's first lines).
//
//   LocalBootstrap::Register({.settings = settings});
//   engine::Scenes::Load(LocalBootstrap::kScenePath);
#include <memory>

#include "engine/Scenes.h"
#include "engine/Template.h"
#include "launcher/LocalSettings.h"

class LocalLoadingController;
class LocalProgressView;

struct LocalBootstrapOptions {
    std::shared_ptr<LocalSettings> settings;
    engine::Template privacyForm;
    engine::Template newVersionForm;
    bool withLogSaver = true;
    // Width x height of the canvas.
    float canvasWidth = 800;
    float canvasHeight = 600;
};

class LocalBootstrap {
public:
    static constexpr const char* kScenePath = "Assets/_Local/Scenes/Bootstrap.scene";
    // Names of the objects tests and front ends look for.
    static constexpr const char* kCanvasName = "Canvas";
    static constexpr const char* kProgressBarName = "ProgressBar";
    static constexpr const char* kPercentTextName = "ProgressText";
    static constexpr const char* kDescriptionTextName = "DescriptionText";

    static void Build(engine::Scene& scene, const LocalBootstrapOptions& options);
    // Registers Build under kScenePath.
    static void Register(LocalBootstrapOptions options);
};
