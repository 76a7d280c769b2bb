#pragma once
// Launcher state NewVersionState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class NewVersionState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
