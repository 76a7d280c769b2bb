#pragma once
// Base of the launcher's states. A state is built with the controller as its Agent and prepared by its own
// Init right after construction, before it is registered:
//
//   auto state = LocalLoadingState::Create<InitState>(controller);   // InitState::Init has run
//
// Rules:
// 1. Build states only through Create<T>: C++ runs the base's virtuals inside a constructor, so the
//    concrete Init is called by Create, once, after the object is complete.
// 2. Agent is a weak handle: it tests false once the controller is destroyed. Work that outlives a call
//    (tasks, callbacks) keeps the state alive with SharedFromThis() and checks Agent before it uses it.
// 3. Main thread, like the machine.
#include <memory>
#include <type_traits>

#include "engine/Object.h"
#include "launcher/IFSMState.h"

class LocalLoadingController;

class LocalLoadingState : public IFSMState, public std::enable_shared_from_this<LocalLoadingState> {
public:
    explicit LocalLoadingState(LocalLoadingController& agent);
    ~LocalLoadingState() override = default;

    template <class T>
    static std::shared_ptr<T> Create(LocalLoadingController& agent) {
        static_assert(std::is_base_of_v<LocalLoadingState, T>, "T must derive from LocalLoadingState");
        auto state = std::make_shared<T>(agent);
        state->Init();
        return state;
    }

    const engine::Ref<LocalLoadingController>& Agent() const { return m_Agent; }

    void Init() override {}
    void Enter() override {}
    void Exit() override {}
    void LogicalUpdate() override {}

protected:
    template <class T = LocalLoadingState>
    std::shared_ptr<T> SharedFromThis() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    engine::Ref<LocalLoadingController> m_Agent;
};
