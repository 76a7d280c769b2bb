#pragma once
// The launcher's machine: FSM<LocalLoadingState> that also shows its current state.
#include "launcher/FSM.h"
#include "launcher/LocalLoadingState.h"

class LocalLoadingFSM : public FSM<LocalLoadingState> {
public:
    LocalLoadingFSM() = default;
    const StatePtr& CurState() const { return curState; }
};
