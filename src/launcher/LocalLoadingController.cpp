#include "launcher/LocalLoadingController.h"

#include "engine/Stage.h"
#include "engine/tasks/Waits.h"
#include "foundation/Global.h"
#include "common/Error.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/CheckVMSState.h"
#include "launcher/states/DownloadState.h"
#include "launcher/states/FinishLoadState.h"
#include "launcher/states/InitState.h"
#include "launcher/states/LoadDllState.h"
#include "launcher/states/NewVersionState.h"
#include "launcher/states/PrivacyState.h"

void LocalLoadingController::OnStart() { LateStart().Forget(); }

engine::tasks::Task<> LocalLoadingController::LateStart() {
    engine::Ref<LocalLoadingController> self(this);
    if (!m_LocalSettings) throw common::NullReferenceError("LocalLoadingController: m_LocalSettings is not set");
    Global::Instance().SetExternalDebug(m_LocalSettings->EnableExternalDebugSettings,
                                        m_LocalSettings->ExternalDebugSettingsUri);

    m_FSM = std::make_shared<LocalLoadingFSM>();
    m_FSM->AddState(LocalLoadingState::Create<InitState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<PrivacyState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<CheckVMSState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<CheckConfigState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<CheckCatalogState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<DownloadState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<LoadDllState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<FinishLoadState>(*this));
    m_FSM->AddState(LocalLoadingState::Create<NewVersionState>(*this));

    auto* view = m_PrgressView.Get();
    if (!view) throw common::NullReferenceError("LocalLoadingController: m_PrgressView is not set");
    co_await view->Init(0);
    if (!self) co_return;  // the scene went while the bar was laid out

    auto fsm = m_FSM;
    fsm->SwitchOn<InitState>();
}

engine::tasks::Task<> LocalLoadingController::ChangeLater(engine::Ref<LocalLoadingController> self,
                                                          std::type_index type) {
    co_await engine::tasks::Yield(engine::Stage::PostLateUpdate);
    auto* controller = self.Get();
    if (!controller) co_return;
    auto fsm = controller->m_FSM;  // alive until the change has run
    if (fsm) fsm->ChangeState(type);
}

void LocalLoadingController::SetDescriptionText(const std::string& text) {
    if (auto* label = m_DescriptionText.Get()) label->SetText(text);
}
