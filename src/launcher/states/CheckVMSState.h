#pragma once
// Launcher state CheckVMSState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class CheckVMSState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
