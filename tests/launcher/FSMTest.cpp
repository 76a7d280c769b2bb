// FSM<T>: changes of state, their order of steps, and the refusals.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "launcher/FSM.h"

namespace {

using Journal = std::vector<std::string>;

class TestState : public IFSMState {
public:
    TestState(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    void Init() override { journal_.push_back(name_ + ".Init"); }
    void Enter() override {
        journal_.push_back(name_ + ".Enter");
        if (throwOnEnter) throw std::runtime_error(name_ + " refuses to enter");
    }
    void Exit() override {
        journal_.push_back(name_ + ".Exit");
        if (throwOnExit) throw std::runtime_error(name_ + " refuses to leave");
    }
    void LogicalUpdate() override { journal_.push_back(name_ + ".Update"); }
    const std::string& Name() const { return name_; }
    bool throwOnEnter = false;
    bool throwOnExit = false;

private:
    std::string name_;
    Journal& journal_;
};
struct A : TestState { explicit A(Journal& j) : TestState("A", j) {} };
struct B : TestState { explicit B(Journal& j) : TestState("B", j) {} };
struct C : TestState { explicit C(Journal& j) : TestState("C", j) {} };
struct SubA : A { explicit SubA(Journal& j) : A(j) {} };
struct Unregistered : TestState { explicit Unregistered(Journal& j) : TestState("U", j) {} };

struct Machine : FSM<TestState> {
    const StatePtr& Current() const { return curState; }
};

struct World {
    Journal journal;
    Machine fsm;
    std::shared_ptr<A> a = std::make_shared<A>(journal);
    std::shared_ptr<B> b = std::make_shared<B>(journal);
    std::shared_ptr<C> c = std::make_shared<C>(journal);
    void AddAll() {
        fsm.AddState(a);
        fsm.AddState(b);
        fsm.AddState(c);
    }
};

std::string NameOf(const std::shared_ptr<TestState>& s) { return s ? s->Name() : "none"; }

enum class Refusal { None, InvalidOperation, KeyNotFound, NullReference, ArgumentMissing, Runtime };

Refusal Classify(const std::function<void()>& op) {
    try {
        op();
    } catch (const common::InvalidOperationError&) {
        return Refusal::InvalidOperation;
    } catch (const common::KeyNotFoundError&) {
        return Refusal::KeyNotFound;
    } catch (const common::NullReferenceError&) {
        return Refusal::NullReference;
    } catch (const common::ArgumentMissingError&) {
        return Refusal::ArgumentMissing;
    } catch (const std::runtime_error&) {
        return Refusal::Runtime;
    }
    return Refusal::None;
}

struct Case {
    const char* name;
    std::function<void(World&)> arrange;  // runs before the journal is cleared
    std::function<void(World&)> act;
    Refusal refusal;
    Journal journal;  // what act logged
    std::string current;
    std::string previous;
};

TEST(FSMTest, ChangesRunTheirStepsInOrderAndRefuseWhatTheyMust) {
    const std::vector<Case> cases = {
        {"switch on by object needs no registration", [](World&) {},
         [](World& w) { w.fsm.SwitchOn(w.a); }, Refusal::None, {"A.Enter"}, "A", "none"},
        {"switch on by type", [](World& w) { w.AddAll(); }, [](World& w) { w.fsm.SwitchOn<B>(); }, Refusal::None,
         {"B.Enter"}, "B", "none"},
        {"switch on by unknown type changes nothing", [](World& w) { w.AddAll(); },
         [](World& w) { w.fsm.SwitchOn<Unregistered>(); }, Refusal::KeyNotFound, {}, "none", "none"},
        {"switch on while running: no Exit, previous kept",
         [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); w.fsm.ChangeState<B>(); },
         [](World& w) { w.fsm.SwitchOn<C>(); }, Refusal::None, {"C.Enter"}, "C", "A"},
        {"change by type", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); }, [](World& w) { w.fsm.ChangeState<B>(); },
         Refusal::None, {"A.Exit", "B.Enter"}, "B", "A"},
        {"change by object", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); },
         [](World& w) { w.fsm.ChangeState(w.c); }, Refusal::None, {"A.Exit", "C.Enter"}, "C", "A"},
        {"change to its own type leaves and enters the same object", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); },
         [](World& w) { w.fsm.ChangeState<A>(); }, Refusal::None, {"A.Exit", "A.Enter"}, "A", "A"},
        {"change to an unknown type fails after the Exit", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); },
         [](World& w) { w.fsm.ChangeState<Unregistered>(); }, Refusal::KeyNotFound, {"A.Exit"}, "A", "A"},
        {"types match exactly: a subclass is not its base",
         [](World& w) { w.fsm.AddState(std::make_shared<SubA>(w.journal)); w.fsm.AddState(w.b); w.fsm.SwitchOn<B>(); },
         [](World& w) { w.fsm.ChangeState<A>(); }, Refusal::KeyNotFound, {"B.Exit"}, "B", "B"},
        {"change before switch on", [](World& w) { w.AddAll(); }, [](World& w) { w.fsm.ChangeState<B>(); },
         Refusal::NullReference, {}, "none", "none"},
        {"update before switch on", [](World& w) { w.AddAll(); }, [](World& w) { w.fsm.OnUpdate(); },
         Refusal::NullReference, {}, "none", "none"},
        {"update ticks the current state", [](World& w) { w.AddAll(); w.fsm.SwitchOn<C>(); },
         [](World& w) { w.fsm.OnUpdate(); }, Refusal::None, {"C.Update"}, "C", "none"},
        {"revert before any change does nothing", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); },
         [](World& w) { w.fsm.RevertToPrevState(); }, Refusal::None, {}, "A", "none"},
        {"revert twice ends where it began",
         [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); w.fsm.ChangeState<B>(); },
         [](World& w) { w.fsm.RevertToPrevState(); w.fsm.RevertToPrevState(); }, Refusal::None,
         {"B.Exit", "A.Enter", "A.Exit", "B.Enter"}, "B", "A"},
        {"a second state of one type is refused, the first kept", [](World& w) { w.AddAll(); },
         [](World& w) { w.fsm.AddState(std::make_shared<A>(w.journal)); }, Refusal::InvalidOperation, {}, "none",
         "none"},
        {"null state to AddState", [](World&) {}, [](World& w) { w.fsm.AddState(nullptr); },
         Refusal::ArgumentMissing, {}, "none", "none"},
        {"null state to SwitchOn", [](World&) {}, [](World& w) { w.fsm.SwitchOn(nullptr); },
         Refusal::ArgumentMissing, {}, "none", "none"},
        {"null state to ChangeState", [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); },
         [](World& w) { w.fsm.ChangeState(nullptr); }, Refusal::ArgumentMissing, {}, "A", "none"},
        {"a failing Enter reaches the caller, the steps before it stay done",
         [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); w.b->throwOnEnter = true; },
         [](World& w) { w.fsm.ChangeState<B>(); }, Refusal::Runtime, {"A.Exit", "B.Enter"}, "B", "A"},
        {"a failing Exit stops the change after recording the previous state",
         [](World& w) { w.AddAll(); w.fsm.SwitchOn<A>(); w.a->throwOnExit = true; },
         [](World& w) { w.fsm.ChangeState<B>(); }, Refusal::Runtime, {"A.Exit"}, "A", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.arrange(w);
        w.journal.clear();
        EXPECT_EQ(Classify([&] { c.act(w); }), c.refusal);
        EXPECT_EQ(w.journal, c.journal);
        EXPECT_EQ(NameOf(w.fsm.Current()), c.current);
        EXPECT_EQ(NameOf(w.fsm.PrevState()), c.previous);
    }
}

TEST(FSMTest, TableKeepsTheFirstStateOfATypeAndNamesTheTypeInRefusals) {
    World w;
    w.AddAll();
    auto second = std::make_shared<A>(w.journal);
    try {
        w.fsm.AddState(second);
        FAIL() << "a duplicate was taken";
    } catch (const common::InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("A"), std::string::npos) << e.what();
    }
    EXPECT_EQ(w.fsm.StateTable().size(), 3u);
    w.fsm.SwitchOn<A>();
    EXPECT_EQ(w.fsm.Current().get(), w.a.get());
    try {
        w.fsm.ChangeState<Unregistered>();
        FAIL() << "an unknown type was found";
    } catch (const common::KeyNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("Unregistered"), std::string::npos) << e.what();
    }
    // The machine never calls Init: building a state is its owner's business.
    for (const auto& line : w.journal) EXPECT_EQ(line.find(".Init"), std::string::npos) << line;
}

}  // namespace
