#pragma once
// The new-version form: one button that opens the game's store page. Lives on the root object of the
// "LocalNewVersionForm" template, created under the launcher's canvas by NewVersionState.
// Threads: main thread only.
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Template.h"
#include "engine/ui/Button.h"

class LocalNewVersionForm : public engine::Component {
public:
    static constexpr const char* TemplateName = "LocalNewVersionForm";
    static constexpr const char* GoLabel = "Go";
    // {0}: the application's package identifier.
    static constexpr const char* GooglePlayUrlFmt = "https://play.google.com/store/apps/details?id={0}";

    // The form's template: title, text and the "Go" button.
    static engine::Template CreateTemplate();

    // The button the template sets. It takes clicks once the form has started and wired it.
    void SetGoButton(engine::Ref<engine::ui::Button> goBtn) { m_GoBtn = goBtn; }

    // The store address for the current application identifier.
    static std::string StoreUrl();

protected:
    void OnStart() override;

private:
    void OnGo();

    engine::Ref<engine::ui::Button> m_GoBtn;
};
