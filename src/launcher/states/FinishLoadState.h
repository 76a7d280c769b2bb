#pragma once
// Launcher state FinishLoadState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class FinishLoadState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
