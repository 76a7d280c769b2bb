#include "LauncherScene.h"

#include <fmt/format.h>

#include "InitialSettings.h"
#include "StatusBoard.h"
#include "engine/Log.h"

namespace Lantern {

void LauncherView::OnStart() {
    Frame::StatusBoard::Note("launcher scene started");
    Refresh();
    engine::Log::Info("GameMain: the game is running\n" + shown_);
}

void LauncherView::OnUpdate() {
    ++frames_;
    Refresh();
}

void LauncherView::Refresh() {
    std::string text = fmt::format("The game is running (frame {}, SetInitials ran {} time(s))", frames_,
                                   InitialSettings::CallCount());
    for (const auto& line : Frame::StatusBoard::Lines()) text += "\n- " + line;
    shown_ = std::move(text);
}

void BuildLauncherScene(engine::Scene& scene) {
    scene.CreateObject("GameLauncher").Add<LauncherView>();
}

}  // namespace Lantern
