#pragma once
// Privacy consent: on the first start shows the consent form from the controller's template under its
// canvas, and requests CheckVMSState once the user accepts; with consent stored, a missing template or a
// template without the form, it requests CheckVMSState at once. Main thread only.
#include "launcher/LocalLoadingState.h"

class PrivacyState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Init() override;
    void Enter() override;
    void Exit() override;
    void LogicalUpdate() override;
};
