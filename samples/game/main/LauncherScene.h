#pragma once
// The game's launcher scene: what the player sees once the launcher has handed over.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Scenes.h"
#include "engine/ui/Text.h"

namespace Lantern {

inline constexpr const char* kLauncherScenePath = "Assets/_Project/Res/Scenes/Launcher.scene";

struct FacadeTour;

// Shows on its canvas that the game runs and what it has called. On its start it tours the facade (login,
// device information, a rewarded ad, a product query and a purchase, an analytics event, the push token),
// noting every answer; the tour ends when every answer is in or after 10 s of game time, and under
// App::ExitAfterGame() the game then quits with code 0.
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
    void FinishTourWhenDone();
    std::shared_ptr<FacadeTour> tour_;
    double tourSeconds_ = 0;
    bool tourFinished_ = false;
    engine::Ref<engine::ui::Text> frame_;
    engine::Ref<engine::ui::Text> status_;
    int frames_ = 0;
};

void BuildLauncherScene(engine::Scene& scene);

}  // namespace Lantern
