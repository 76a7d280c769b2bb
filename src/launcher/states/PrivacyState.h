#pragma once
// Launcher state PrivacyState: not built yet; entering it logs one error line and requests no change.
#include "launcher/LocalLoadingState.h"

class PrivacyState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
