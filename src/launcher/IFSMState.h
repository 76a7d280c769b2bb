#pragma once
// The interface of a state of FSM<T>: one-time preparation, entering, leaving, one tick.

class IFSMState {
public:
    virtual ~IFSMState() = default;
    virtual void Init() = 0;
    virtual void Enter() = 0;
    virtual void Exit() = 0;
    virtual void LogicalUpdate() = 0;
};
