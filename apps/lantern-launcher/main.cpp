// The app: builds the bootstrap scene and runs the frame loop.
#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TerminalFrontEnd.h"
#include "engine/ui/Text.h"
#include "foundation/FLogSaver.h"
#include "foundation/Global.h"

namespace {
constexpr const char* kBootstrapScene = "Assets/_Local/Scenes/Bootstrap.scene";

// Name and accept button of the consent form that --accept-privacy answers.
constexpr const char* kPrivacyFormName = "LocalPrivacyForm";
constexpr const char* kPrivacyAcceptButton = "Accept";

bool HasFlag(int argc, char** argv, const std::string& flag) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == flag) return true;
    return false;
}

int FramesFromArgs(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--frames") return std::atoi(argv[i + 1]);
    return fallback;
}
}  // namespace

int main(int argc, char** argv) {
    engine::App::Configure(argc, argv);
    engine::App::UseSystemUrlOpener();
    auto& loop = engine::FrameLoop::Instance();
    loop.SetClock(std::make_unique<engine::RealClock>(60));

    engine::Scenes::RegisterBuilder(kBootstrapScene, [](engine::Scene& scene) {
        scene.CreateObject("FLogSaver").Add<FLogSaver>();
        scene.CreateObject("Bootstrap");
        scene.CreateObject("Global").Add<Global>();
        auto& canvas = scene.CreateObject("Canvas");
        canvas.Add<engine::ui::Canvas>();
        auto& bar = canvas.CreateChild("ProgressBar").Add<engine::ui::Image>();
        bar.SetKind(engine::ui::ImageKind::Filled);
        bar.SetFillAmount(0);
        canvas.CreateChild("DescriptionText").Add<engine::ui::Text>();
    });
    engine::Scenes::Load(kBootstrapScene);
    // Capture starts before anything else logs, not at the first frame.
    FLogSaver* saver = engine::Scenes::FindFirst<FLogSaver>();
    if (saver) saver->StartCapture();

    engine::ui::TerminalFrontEnd frontEnd;
    if (auto* canvas = engine::Scenes::FindObject("Canvas")) {
        frontEnd.SetProgressSource(engine::ui::TerminalFrontEnd::FillOf(canvas->FindInChildren<engine::ui::Image>()));
        frontEnd.SetDescriptionSource(engine::ui::TerminalFrontEnd::TextOf(canvas->FindInChildren<engine::ui::Text>()));
    }
    if (HasFlag(argc, argv, "--accept-privacy")) frontEnd.AutoAnswer(kPrivacyFormName, kPrivacyAcceptButton);
    frontEnd.Start();
    engine::Log::Info(std::string("lantern-launcher: data folder ") + engine::App::PersistentDataPath());

    int frames = FramesFromArgs(argc, argv, 60);
    for (int i = 0; i < frames && !loop.QuitRequested(); ++i) loop.Tick();
    engine::Log::Info("lantern-launcher: exiting after " + std::to_string(engine::Time::FrameCount()) + " frames");
    frontEnd.Stop();
    engine::Preferences::Save();
    // The saver stops last: the writer takes every line so far before it is destroyed (a stop drops pending lines).
    if (saver) saver->WaitUntilWritten(std::chrono::seconds(3));
    engine::Scenes::Reset();
    return 0;
}
