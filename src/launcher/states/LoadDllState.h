#pragma once
// Launcher state LoadDllState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class LoadDllState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
