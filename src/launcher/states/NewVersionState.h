#pragma once
// The forced store update: shows the new-version form from the controller's template under its canvas and
// stays there (it requests no other state). Main thread only.
#include "launcher/LocalLoadingState.h"

class NewVersionState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;
};
