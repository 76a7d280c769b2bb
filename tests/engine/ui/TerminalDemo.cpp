// A small app for the pseudo-terminal tests: a progress bar and a description on a canvas, and a
// consent form that appears at 40%. Accept quits with 10, Decline with 20; nobody answering, 3.
// --accept answers the form automatically.
#include <cstring>
#include <memory>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/tasks/Tasks.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TerminalFrontEnd.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::tasks;
using namespace engine::ui;

namespace {
// Runs 41 updates, so the bar stops at 0.40 when the form opens. The three references stay in use
// across the waits, so the scene objects behind them have to outlive the coroutine.
Task<> Drive(Image& bar, Text& description, SceneObject& form) {
    for (int i = 0; i <= 40; ++i) {
        bar.SetFillAmount(i / 100.0f);
        description.SetText("Loading step " + std::to_string(i));
        // Logged after the new values are set but before the front end draws them, so step 19 is
        // still on the live line at that moment. The pseudo-terminal test relies on this order.
        if (i == 20) Log::Info("halfway there");
        co_await NextFrame(Stage::Update);
    }
    form.SetActive(true);
    co_await Delay(20'000, true);
    // Reached only if no button has ended the loop during the delay.
    Log::Warning("nobody answered");
    FrameLoop::Instance().RequestQuit(3);
}
}  // namespace

int main(int argc, char** argv) {
    bool autoAccept = argc > 1 && std::strcmp(argv[1], "--accept") == 0;
    auto& loop = FrameLoop::Instance();
    loop.SetClock(std::make_unique<RealClock>(60));

    auto& canvasObject = Scenes::CreateObject("Canvas");
    canvasObject.Add<Canvas>().SetSize(800, 600);
    auto& bar = canvasObject.CreateChild("Bar").Add<Image>();
    bar.SetKind(ImageKind::Filled);
    auto& description = canvasObject.CreateChild("Description").Add<Text>();
    auto& form = canvasObject.CreateChild("ConsentForm");
    form.CreateChild("Body").Add<Text>("Do you accept the terms?");
    for (auto [label, code] : {std::pair{"Accept", 10}, std::pair{"Decline", 20}}) {
        auto& b = form.CreateChild(std::string(label) + "Btn");
        b.CreateChild("Label").Add<Text>(label);
        // Plain local copies for the lambda to capture by value: the listener runs long after this
        // loop iteration has ended.
        std::string text = label;
        int exitCode = code;
        b.Add<Button>().AddClickListener([text, exitCode] {
            Log::Info("clicked " + text);
            FrameLoop::Instance().RequestQuit(exitCode);
        });
    }
    // Hidden before the front end starts, so no prompt appears until Drive activates the form.
    form.SetActive(false);

    TerminalFrontEnd front;
    front.SetProgressSource(TerminalFrontEnd::FillOf(&bar));
    front.SetDescriptionSource(TerminalFrontEnd::TextOf(&description));
    if (autoAccept) front.AutoAnswer("ConsentForm", "Accept");
    front.Start();

    Drive(bar, description, form).Forget();
    int code = loop.Run();
    // Stopped before the scene is reset, because its two sources read the bar and the description
    // that live there.
    front.Stop();
    Scenes::Reset();
    return code;
}
