#include "LauncherScene.h"

#include <fmt/format.h>

#include "InitialSettings.h"
#include "StatusBoard.h"
#include "engine/ui/Canvas.h"
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "common/Error.h"
#include "gantry/SdkManager.h"

namespace Lantern {
namespace {

void NoteSettings() {
    try {
        const auto& settings = *Global::Instance().GlobalSettings;
        Frame::StatusBoard::Note(fmt::format("build {}: {}", settings.BuildVersion.value_or("(no version)"),
                                             settings.GameDescription));
    } catch (const foundation::NullReferenceError&) {
        Frame::StatusBoard::Note("no Global settings object in the scenes");
    }
}

void LogIn() {
    SdkManager* sdk = SdkManager::Instance();
    if (!sdk) {
        Frame::StatusBoard::Note("no facade installed: playing offline");
        return;
    }
    // The facade may answer on another thread; the status board is safe for that.
    sdk->Login([](const UserInfo& user) { Frame::StatusBoard::Note("logged in: " + user.ToString()); },
               [](const std::string& message) { Frame::StatusBoard::Note("login failed: " + message); });
}

}  // namespace

void LauncherView::OnStart() {
    Frame::StatusBoard::Note("launcher scene started");
    NoteSettings();
    LogIn();
    Refresh();
    FDebug::Log("GameMain: the game is running");
}

void LauncherView::OnUpdate() {
    ++frames_;
    Refresh();
}

void LauncherView::Refresh() {
    if (auto* frame = frame_.Get())
        frame->SetText(fmt::format("frame {} - SetInitials ran {} time(s)", frames_, InitialSettings::CallCount()));
    if (auto* status = status_.Get()) {
        std::string text;
        for (const auto& line : Frame::StatusBoard::Lines()) text += (text.empty() ? "" : "\n") + line;
        status->SetText(std::move(text));
    }
}

void BuildLauncherScene(engine::Scene& scene) {
    auto& root = scene.CreateObject("GameLauncher");
    root.Add<engine::ui::Canvas>().SetSize(800, 600);
    root.CreateChild("Title").Add<engine::ui::Text>("The game is running");
    auto& frame = root.CreateChild("Frame").Add<engine::ui::Text>();
    auto& status = root.CreateChild("Status").Add<engine::ui::Text>();
    root.Add<LauncherView>().Bind(frame, status);
}

}  // namespace Lantern
