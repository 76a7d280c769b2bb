#pragma once
// Launcher state CheckCatalogState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class CheckCatalogState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
