// LocalLoadingController: deferred changes at the post-late-update stage, and the boot sequence.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "engine/FrameLoop.h"
#include "engine/SceneObject.h"
#include "engine/Stage.h"
#include "foundation/Global.h"
#include "launcher/LocalBootstrap.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/CheckVMSState.h"
#include "launcher/states/DownloadState.h"
#include "launcher/states/FinishLoadState.h"
#include "launcher/states/InitState.h"
#include "launcher/states/LoadDllState.h"
#include "launcher/states/NewVersionState.h"
#include "launcher/states/PrivacyState.h"

namespace {

using launchertest::IdleController;
using launchertest::LauncherTest;

// One call on a state, with where it happened. Frame, stage and thread are kept because the tests
// check when and where a change runs, not just its order.
struct Entry {
    std::string what;
    std::int64_t frame;
    // Optional because a state can also be called outside the frame's stages, for instance when a
    // test builds or changes the machine directly.
    std::optional<engine::Stage> stage;
    bool mainThread;
};
// Shared by the states of a test and not locked. It is emptied in SetUp and again in BuildMachine,
// so indexes such as g_journal[3] count from the first change the test asked for.
std::vector<Entry> g_journal;

void Note(const std::string& what) {
    g_journal.push_back({what, engine::Time::FrameCount(), engine::FrameLoop::Instance().CurrentStage(),
                         engine::FrameLoop::IsMainThread()});
}

// Drops frame, stage and thread, so the order can be compared with a plain list of names.
std::vector<std::string> Whats() {
    std::vector<std::string> out;
    for (const auto& e : g_journal) out.push_back(e.what);
    return out;
}

// A state that writes its calls to the journal. Enter is noted at both ends with onEnter in
// between: a change nested inside Enter would put its lines between the two, and an onEnter that
// throws leaves out "Enter end".
class Recording : public LocalLoadingState {
public:
    Recording(LocalLoadingController& agent, std::string name) : LocalLoadingState(agent), name_(std::move(name)) {}
    void Init() override { Note(name_ + ".Init"); }
    void Enter() override {
        Note(name_ + ".Enter");
        if (onEnter) onEnter(*this);
        Note(name_ + ".Enter end");
    }
    void Exit() override { Note(name_ + ".Exit"); }
    std::function<void(Recording&)> onEnter;

private:
    std::string name_;
};
// Separate types rather than one type with different names, because the machine finds its states
// by type.
struct S1 : Recording { explicit S1(LocalLoadingController& a) : Recording(a, "S1") {} };
struct S2 : Recording { explicit S2(LocalLoadingController& a) : Recording(a, "S2") {} };
struct S3 : Recording { explicit S3(LocalLoadingController& a) : Recording(a, "S3") {} };
struct Failing : Recording {
    explicit Failing(LocalLoadingController& a) : Recording(a, "Failing") {
        // Set in the constructor, so entering fails on any machine it is added to. Its Init still
        // works, which lets BuildMachine register it like the others.
        onEnter = [](Recording&) { throw std::runtime_error("Failing cannot be entered"); };
    }
};
// BuildMachine leaves it out, so a change to it asks for a type the machine does not know.
struct NeverAdded : Recording { explicit NeverAdded(LocalLoadingController& a) : Recording(a, "NeverAdded") {} };

// Runs a function at the Update or LateUpdate stage of each frame.
class StageHook : public engine::Component {
public:
    // Both are optional: a stage whose function is empty does nothing.
    std::function<void()> update, lateUpdate;

protected:
    void OnUpdate() override {
        if (update) update();
    }
    void OnLateUpdate() override {
        if (lateUpdate) lateUpdate();
    }
};

// The IdleController does not build a machine of its own, so m_FSM is empty until a test calls
// BuildMachine. That also makes the "no machine" case testable.
class LocalLoadingControllerTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        g_journal.clear();
        controller = &engine::Scenes::CreateObject("Launcher").Add<IdleController>();
    }
    // A machine with S1 current, S2 and S3 registered (their Init has run).
    std::shared_ptr<S2> BuildMachine() {
        auto fsm = std::make_shared<LocalLoadingFSM>();
        fsm->AddState(LocalLoadingState::Create<S1>(*controller));
        auto s2 = LocalLoadingState::Create<S2>(*controller);
        fsm->AddState(s2);
        fsm->AddState(LocalLoadingState::Create<S3>(*controller));
        fsm->AddState(LocalLoadingState::Create<Failing>(*controller));
        // Enters S1, so the journal already holds S1.Enter at this point, after the Init of all
        // four states.
        fsm->SwitchOn<S1>();
        controller->m_FSM = fsm;
        // Forgets the set-up calls; the first entry a test sees is then S1.Exit.
        g_journal.clear();
        // The same object the machine holds, returned so that a test can set onEnter before S2 is
        // entered.
        return s2;
    }
    IdleController* controller = nullptr;
};

// Create runs Init by itself, without a machine, and does not enter the state.
TEST_F(LocalLoadingControllerTest, StatesAreBuiltWithTheirOwnInitAndTheControllerAsAgent) {
    auto s1 = LocalLoadingState::Create<S1>(*controller);
    EXPECT_EQ(Whats(), std::vector<std::string>{"S1.Init"});
    EXPECT_EQ(s1->Agent().Get(), controller);
    engine::DestroyNow(controller);
    // The state does not keep its controller alive. Once the controller is destroyed the agent
    // tests false, so a state has to check it before use.
    EXPECT_FALSE(s1->Agent());
}

TEST_F(LocalLoadingControllerTest, ARequestRunsAtTheFirstPostLateUpdateOnTheMainThread) {
    BuildMachine();
    bool changedBeforeLateUpdate = false;
    auto& hook = engine::Scenes::CreateObject("Hook").Add<StageHook>();
    hook.update = [&] {
        // Asks in the Update stage of frame 2. The change has to wait past LateUpdate of that
        // frame, where the second hook looks, and still happen in frame 2.
        if (engine::Time::FrameCount() == 2) controller->ChangeFSMState<S2>();
    };
    hook.lateUpdate = [&] {
        // A non-empty journal here would mean that the change ran at once or before LateUpdate.
        if (engine::Time::FrameCount() == 2) changedBeforeLateUpdate = !g_journal.empty();
    };
    Tick(3);
    ASSERT_EQ(Whats(), (std::vector<std::string>{"S1.Exit", "S2.Enter", "S2.Enter end"}));
    for (const auto& e : g_journal) {
        EXPECT_EQ(e.frame, 2) << e.what;
        EXPECT_EQ(e.stage, engine::Stage::PostLateUpdate) << e.what;
        EXPECT_TRUE(e.mainThread) << e.what;
    }
    EXPECT_FALSE(changedBeforeLateUpdate);
    EXPECT_EQ(controller->m_FSM->CurState()->Agent().Get(), controller);
}

// Requests are queued, not merged: S2 is fully entered and left on the way to S3, within one
// frame. A state must therefore cope with being left right after its Enter.
TEST_F(LocalLoadingControllerTest, TwoRequestsInOneFramePassThroughTheFirstTarget) {
    BuildMachine();
    controller->ChangeFSMState<S2>();
    controller->ChangeFSMState<S3>();
    Tick();
    EXPECT_EQ(Whats(), (std::vector<std::string>{"S1.Exit", "S2.Enter", "S2.Enter end", "S2.Exit", "S3.Enter",
                                                 "S3.Enter end"}));
    EXPECT_EQ(g_journal.front().frame, g_journal.back().frame);
    EXPECT_EQ(typeid(*controller->m_FSM->CurState()), typeid(S3));
    // The previous state is S2 and not S1, since the second change started from S2.
    EXPECT_EQ(typeid(*controller->m_FSM->PrevState()), typeid(S2));
}

TEST_F(LocalLoadingControllerTest, ARequestFromEnterFollowsAtTheNextFramesStage) {
    auto s2 = BuildMachine();
    // This request is made while the post-late-update stage is already running the change to S2.
    // It waits for the next frame, so Enter finishes before Exit is called on the same state.
    s2->onEnter = [this](Recording&) { controller->ChangeFSMState<S3>(); };
    controller->ChangeFSMState<S2>();
    Tick(3);
    ASSERT_EQ(Whats(), (std::vector<std::string>{"S1.Exit", "S2.Enter", "S2.Enter end", "S2.Exit", "S3.Enter",
                                                 "S3.Enter end"}));
    // Entry 2 is "S2.Enter end" and entry 3 is "S2.Exit", exactly one frame later.
    EXPECT_EQ(g_journal[3].frame, g_journal[2].frame + 1);
    EXPECT_EQ(g_journal[3].stage, engine::Stage::PostLateUpdate);
}

TEST_F(LocalLoadingControllerTest, ARequestFromAnotherThreadRunsOnTheMainThread) {
    BuildMachine();
    Tick();
    std::thread other([this] { controller->ChangeFSMState<S2>(); });
    // After join the request has been made, so an empty journal means that the other thread only
    // queued it. The next Tick then runs it.
    other.join();
    EXPECT_TRUE(g_journal.empty());
    Tick();
    ASSERT_EQ(Whats(), (std::vector<std::string>{"S1.Exit", "S2.Enter", "S2.Enter end"}));
    EXPECT_TRUE(g_journal[1].mainThread);
    EXPECT_EQ(g_journal[1].stage, engine::Stage::PostLateUpdate);
}

TEST_F(LocalLoadingControllerTest, RequestsWithoutAMachineOrControllerDoNothing) {
    // The request is gone after the next frame; it is not kept for a machine that is set later.
    controller->ChangeFSMState<S2>();  // m_FSM is none
    Tick();
    EXPECT_TRUE(g_journal.empty());

    BuildMachine();
    controller->ChangeFSMState<S2>();
    // The request is already queued when its controller goes. It has to notice that at the stage
    // and end quietly, without touching the machine and without an error line.
    engine::DestroyNow(controller);  // the scene goes before the stage
    Tick(2);
    EXPECT_TRUE(g_journal.empty());
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
}

// Both requests return normally and their exceptions end up in the log when the changes run. The
// second change is still tried after the first has failed.
TEST_F(LocalLoadingControllerTest, AFailedChangeIsLoggedAndDoesNotReachTheRequester) {
    BuildMachine();
    controller->ChangeFSMState<Failing>();
    controller->ChangeFSMState<NeverAdded>();
    Tick();
    auto errors = log.Texts(engine::LogType::Error);
    // Asserted first because both entries are read below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Failing cannot be entered"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("NeverAdded"), std::string::npos) << errors[1];
    // The unknown type failed after leaving Failing: both names point at it.
    EXPECT_EQ(typeid(*controller->m_FSM->CurState()), typeid(Failing));
    EXPECT_EQ(typeid(*controller->m_FSM->PrevState()), typeid(Failing));
}

TEST_F(LocalLoadingControllerTest, ChangeImmediatelyRunsInsideTheCall) {
    controller->ChangeFSMStateImmediately<S2>();  // no machine: nothing
    BuildMachine();
    // The journal is complete without a Tick: unlike ChangeFSMState, this call does not wait for
    // the stage.
    controller->ChangeFSMStateImmediately<S2>();
    EXPECT_EQ(Whats(), (std::vector<std::string>{"S1.Exit", "S2.Enter", "S2.Enter end"}));
}

TEST_F(LocalLoadingControllerTest, DescriptionTextIsSetWhenTheLabelExists) {
    controller->SetDescriptionText("no label");  // nothing to set, nothing fails
    auto& label = engine::Scenes::CreateObject("Description").Add<engine::ui::Text>();
    controller->m_DescriptionText = &label;
    controller->SetDescriptionText("Initializing...");
    EXPECT_EQ(label.GetText(), "Initializing...");
}

// The real boot: Global, settings and view from the bootstrap scene (without the log saver).
class ControllerBootTest : public LauncherTest {};

TEST_F(ControllerBootTest, LateStartRegistersTheNineStatesAndSwitchesOnAtInitState) {
    LocalBootstrap::Build(engine::Scenes::Active(),
                          {.settings = std::make_shared<LocalSettings>(), .withLogSaver = false});
    auto* controller = engine::Scenes::FindFirst<LocalLoadingController>();
    ASSERT_NE(controller, nullptr);
    Tick();
    ASSERT_TRUE(controller->m_FSM);
    const auto& table = controller->m_FSM->StateTable();
    // Together with the nine lookups below this means exactly these states and no other.
    EXPECT_EQ(table.size(), 9u);
    for (auto type : {std::type_index(typeid(InitState)), std::type_index(typeid(PrivacyState)),
                      std::type_index(typeid(CheckVMSState)), std::type_index(typeid(CheckConfigState)),
                      std::type_index(typeid(CheckCatalogState)), std::type_index(typeid(DownloadState)),
                      std::type_index(typeid(LoadDllState)), std::type_index(typeid(FinishLoadState)),
                      std::type_index(typeid(NewVersionState))})
        EXPECT_EQ(table.count(type), 1u) << type.name();
    ASSERT_TRUE(controller->m_FSM->CurState());
    EXPECT_EQ(typeid(*controller->m_FSM->CurState()), typeid(InitState));
    // CheckConfigState has not been entered yet; the line comes from its Init, which runs once
    // when the state is created.
    EXPECT_EQ(log.Count("CheckConfigState: Init"), 1);
    // The start-up state's first step ran inside SwitchOn.
    EXPECT_TRUE(log.HasPrefix("[Tape-InitState] is Started"));
}

// The cases show the order of the start-up: Global and the settings are needed before the machine
// is built, the progress view only afterwards. Without the view a machine exists, but no state is
// switched on.
TEST_F(ControllerBootTest, LateStartStopsAtTheStepThatLacksItsPart) {
    struct Case {
        const char* name;
        // Which parts the scene gets. Each case leaves out one, so the error can be tied to it.
        bool global, settings, view;
        bool machineBuilt;
        const char* errorPart;
    };
    const Case cases[] = {
        {"no Global", false, true, true, false, "Global"},
        {"no settings", true, false, true, false, "m_LocalSettings"},
        {"no progress view", true, true, false, true, "m_PrgressView"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Clears the scene of the previous case. A Global left over from it would hide that this
        // case has none.
        engine::Scenes::Reset();
        auto& scene = engine::Scenes::Active();
        if (c.global) scene.CreateObject("Global").Add<Global>();
        auto& controller = scene.CreateObject("Launcher").Add<LocalLoadingController>();
        if (c.settings) controller.m_LocalSettings = std::make_shared<LocalSettings>();
        if (c.view) controller.m_PrgressView = &scene.CreateObject("View").Add<LocalProgressView>();
        // The exception is thrown in the start-up task and not out of Tick, so it is looked for in
        // the log after these frames.
        Tick(2);
        EXPECT_EQ(static_cast<bool>(controller.m_FSM), c.machineBuilt);
        if (controller.m_FSM) {
            // A failed start must not leave a state running halfway.
            EXPECT_FALSE(controller.m_FSM->CurState());
        }
        std::vector<std::string> errors;
        // Other error lines are ignored; what counts is that one start-up failure is reported, and
        // once.
        for (const auto& e : log.Texts(engine::LogType::Error))
            if (e.rfind("Unobserved", 0) == 0) errors.push_back(e);
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log.Texts(engine::LogType::Error));
        EXPECT_NE(errors[0].find("Unobserved task exception"), std::string::npos) << errors[0];
        // The message has to name the missing part, spelled as in the code: m_PrgressView.
        EXPECT_NE(errors[0].find(c.errorPart), std::string::npos) << errors[0];
    }
}

}  // namespace
