#pragma once
// Launcher state CheckConfigState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class CheckConfigState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Init() override;
    void Enter() override;
};
