#pragma once
// The game's launcher scene: what the player sees once the launcher has handed over.
#include <string>

#include "engine/Component.h"
#include "engine/Scenes.h"

namespace Lantern {

inline constexpr const char* kLauncherScenePath = "Assets/_Project/Res/Scenes/Launcher.scene";

// Shows that the game runs and what it has called.
class LauncherView : public engine::Component {
public:
    void OnStart() override;
    void OnUpdate() override;
    // The text the view shows.
    const std::string& Shown() const { return shown_; }
    int Frames() const { return frames_; }

private:
    void Refresh();
    std::string shown_;
    int frames_ = 0;
};

void BuildLauncherScene(engine::Scene& scene);

}  // namespace Lantern
