#pragma once
// The bootstrap scene's launcher component. On start it builds the launcher's machine with its nine states,
// lays out the progress bar and switches the machine on at InitState. States reach the settings, the views,
// the form templates and the canvas through it, and change state only through ChangeFSMState<T>.
//
// Rules:
// 1. ChangeFSMState<T> may be called from any thread and returns at once; the change runs on the main
//    thread at the first Stage::PostLateUpdate that begins after the request (a request made during that
//    stage waits for the next frame's). Requests for one stage run in the order they were made.
// 2. A deferred change keeps the machine alive while it runs; nothing happens when the controller is gone
//    or m_FSM is not built yet. A failing Exit/Enter or an unregistered type ends that change as an
//    unobserved-task error on the engine log.
// 3. The scene sets the m_ fields before the first frame; the controller only reads them.
#include <memory>
#include <string>
#include <typeindex>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Template.h"
#include "engine/tasks/Task.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "launcher/LocalLoadingFSM.h"
#include "launcher/LocalProgressView.h"
#include "launcher/LocalSettings.h"

class LocalLoadingController : public engine::Component {
public:
    // Set in the scene.
    engine::Ref<engine::ui::Text> m_DescriptionText;
    engine::Ref<LocalProgressView> m_PrgressView;
    engine::Template m_LoadPrivacyFormTemplate;
    engine::Template m_LoadNewVersionTemplate;
    engine::Ref<engine::ui::Canvas> m_Canvas;
    std::shared_ptr<::LocalSettings> m_LocalSettings;
    // Built by LateStart.
    std::shared_ptr<LocalLoadingFSM> m_FSM;

    LocalProgressView* ProgressView() const { return m_PrgressView.Get(); }
    const engine::Template& LoadPrivacyFormTemplate() const { return m_LoadPrivacyFormTemplate; }
    const engine::Template& LoadNewVersionTemplate() const { return m_LoadNewVersionTemplate; }
    engine::ui::Canvas* Canvas() const { return m_Canvas.Get(); }
    ::LocalSettings* LocalSettings() const { return m_LocalSettings.get(); }

    template <class T>
    void ChangeFSMState() {
        ChangeLater(engine::Ref<LocalLoadingController>(this), std::type_index(typeid(T))).Forget();
    }
    template <class T>
    void ChangeFSMStateImmediately() {
        if (m_FSM) m_FSM->ChangeState<T>();
    }

    void SetDescriptionText(const std::string& text);

protected:
    void OnStart() override;

private:
    engine::tasks::Task<> LateStart();
    static engine::tasks::Task<> ChangeLater(engine::Ref<LocalLoadingController> self, std::type_index type);
};
