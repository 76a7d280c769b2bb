#pragma once
// The game's launcher scene: what the player sees once the launcher has handed over.
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Scenes.h"
#include "engine/ui/Text.h"

namespace Lantern {

inline constexpr const char* kLauncherScenePath = "Assets/_Project/Res/Scenes/Launcher.scene";

// Shows on its canvas that the game runs and what it has called.
class LauncherView : public engine::Component {
public:
    void Bind(engine::ui::Text& frame, engine::ui::Text& status) {
        frame_ = frame;
        status_ = status;
    }
    void OnStart() override;
    void OnUpdate() override;
    int Frames() const { return frames_; }

private:
    void Refresh();
    engine::Ref<engine::ui::Text> frame_;
    engine::Ref<engine::ui::Text> status_;
    int frames_ = 0;
};

void BuildLauncherScene(engine::Scene& scene);

}  // namespace Lantern
