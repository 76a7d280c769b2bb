#pragma once
// FSM<T>: a state machine whose states are objects, one per state class, registered once and found again by
// their exact runtime type.
//
//   FSM<MyState> fsm;
//   fsm.AddState(std::make_shared<Idle>()); fsm.AddState(std::make_shared<Busy>());
//   fsm.SwitchOn<Idle>();       // Idle::Enter
//   fsm.ChangeState<Busy>();    // Idle::Exit, Busy::Enter, inside the call
//
// Rules:
// 1. No clock, no queue, no locks: a change runs the old state's Exit and the new state's Enter at once, on
//    the calling thread. Deferring a change is the owner's business.
// 2. A change: PrevState := current, current's Exit, (by type) the lookup, current := next, next's Enter. An
//    unknown type fails after the Exit: PrevState and the current state both name the state just left.
// 3. SwitchOn starts the machine: no Exit, PrevState untouched; by type it looks up before it changes anything.
// 4. Refusals: a second state of one type is an InvalidOperationError (the first stays), an unknown type a
//    KeyNotFoundError, ChangeState/OnUpdate before SwitchOn a NullReferenceError, a null state an
//    ArgumentMissingError. An exception from Exit or Enter reaches the caller; the steps before it stay done.
// 5. States are held as shared_ptr: the table owns them for the machine's life; nothing removes one.
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "common/Error.h"
#include "launcher/IFSMState.h"

namespace fsm_detail {
// Readable name of a type ("InitState" rather than its mangled form).
std::string TypeName(const std::type_info& type);
std::string TypeName(std::type_index type);
}  // namespace fsm_detail

template <class T>
class FSM {
    static_assert(std::is_base_of_v<IFSMState, T>, "T must implement IFSMState");

public:
    using StatePtr = std::shared_ptr<T>;
    using Table = std::unordered_map<std::type_index, StatePtr>;

    FSM() = default;
    virtual ~FSM() = default;
    FSM(const FSM&) = delete;
    FSM& operator=(const FSM&) = delete;

    const Table& StateTable() const { return m_StateTable; }
    const StatePtr& PrevState() const { return m_PrevState; }

    // Registers the state under its exact runtime type.
    void AddState(StatePtr state) {
        if (!state) throw common::ArgumentMissingError("FSM.AddState: state is null");
        std::type_index type(typeid(*state));
        if (m_StateTable.count(type))
            throw common::InvalidOperationError("FSM.AddState: a state of type " +
                                                    fsm_detail::TypeName(typeid(*state)) + " is registered already");
        m_StateTable.emplace(type, std::move(state));
    }

    void SwitchOn(StatePtr startState) {
        if (!startState) throw common::ArgumentMissingError("FSM.SwitchOn: state is null");
        curState = std::move(startState);
        curState->Enter();
    }
    void SwitchOn(std::type_index type) { SwitchOn(Find(type, "SwitchOn")); }
    template <class U>
    void SwitchOn() { SwitchOn(std::type_index(typeid(U))); }

    void ChangeState(StatePtr nextState) {
        if (!nextState) throw common::ArgumentMissingError("FSM.ChangeState: state is null");
        RequireCurrent("ChangeState");
        m_PrevState = curState;
        curState->Exit();
        curState = std::move(nextState);
        curState->Enter();
    }
    void ChangeState(std::type_index type) {
        RequireCurrent("ChangeState");
        m_PrevState = curState;
        curState->Exit();
        StatePtr next = Find(type, "ChangeState");
        curState = std::move(next);
        curState->Enter();
    }
    template <class U>
    void ChangeState() { ChangeState(std::type_index(typeid(U))); }

    void RevertToPrevState() {
        if (m_PrevState) ChangeState(m_PrevState);
    }

    void OnUpdate() {
        RequireCurrent("OnUpdate");
        curState->LogicalUpdate();
    }

protected:
    StatePtr Find(std::type_index type, const char* operation) const {
        auto it = m_StateTable.find(type);
        if (it == m_StateTable.end())
            throw common::KeyNotFoundError(std::string("FSM.") + operation + ": no state of type " +
                                               fsm_detail::TypeName(type) + " is registered");
        return it->second;
    }
    void RequireCurrent(const char* operation) const {
        if (!curState)
            throw common::NullReferenceError(std::string("FSM.") + operation +
                                                 ": the machine has no current state (SwitchOn was not called)");
    }

    Table m_StateTable;
    StatePtr m_PrevState;
    StatePtr curState;
};
