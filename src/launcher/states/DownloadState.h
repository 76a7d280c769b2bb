#pragma once
// Launcher state DownloadState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class DownloadState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
