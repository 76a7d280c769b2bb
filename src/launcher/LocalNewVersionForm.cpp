#include "launcher/LocalNewVersionForm.h"

#include "engine/App.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "foundation/FDebug.h"

using engine::SceneObject;
using engine::ui::Button;

engine::Template LocalNewVersionForm::CreateTemplate() {
    return engine::Template(TemplateName, [](SceneObject& root) {
        root.CreateChild("Title").Add<engine::ui::Text>("New version available");
        root.CreateChild("Message").Add<engine::ui::Text>(
            "This version can no longer be played. Please update the game from the store.");
        auto& go = root.CreateChild("GoBtn");
        go.Add<engine::ui::Text>(GoLabel);
        auto& button = go.Add<Button>();
        // Takes clicks only once the form has started and added its handler.
        button.SetInteractable(false);
        root.Add<LocalNewVersionForm>().SetGoButton(button);
    });
}

std::string LocalNewVersionForm::StoreUrl() { return FDebug::Format(GooglePlayUrlFmt, engine::App::Identifier()); }

void LocalNewVersionForm::OnStart() {
    auto* button = m_GoBtn.Get();
    if (!button) return;
    engine::Ref<LocalNewVersionForm> self(this);
    button->AddClickListener([self] {
        if (auto* form = self.Get()) form->OnGo();
    });
    button->SetInteractable(true);
}

void LocalNewVersionForm::OnGo() {
    const std::string url = StoreUrl();
    FDebug::Log("Url:" + url);
    engine::App::OpenUrl(url);
}
