// The scene and quit listeners the automatic analytics events hang on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "support/LogCapture.h"

namespace {

using engine::LoadMode;
using engine::Scenes;

// Builders and both listeners write to one list, so a test can check the order of events across
// all of them and not just within one kind.
class SceneListenersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"})
            Scenes::RegisterBuilder(path, [this](engine::Scene& s) { seen.push_back("build " + s.Name()); });
        loaded = Scenes::AddLoadedListener([this](engine::Scene& s) { seen.push_back("loaded " + s.Name()); });
        unloaded = Scenes::AddUnloadedListener([this](engine::Scene& s) {
            // The suffix shows that a scene still holds its objects while its unloaded listeners
            // run.
            seen.push_back("unloaded " + s.Name() + (s.Roots().empty() ? "" : " with objects"));
        });
    }
    // The listeners and builders capture this fixture, so they must not be called once it is gone.
    void TearDown() override {
        Scenes::RemoveLoadedListener(loaded);
        Scenes::RemoveUnloadedListener(unloaded);
        Scenes::Reset();
    }
    std::vector<std::string> seen;
    int loaded = 0, unloaded = 0;
};

// The unnamed scene and the persistent object add nothing to the list. The single load of C
// unloads A and B, in the order they were loaded, before C is built.
TEST_F(SceneListenersTest, LoadsAndUnloadsAreReportedInOrder) {
    Scenes::CreateObject("made on demand");  // an "Untitled" scene, never loaded by a builder
    Scenes::Persistent().CreateObject("kept");
    Scenes::Load("Assets/A.scene");
    Scenes::Active().CreateObject("in A");
    Scenes::Load("Assets/B.scene", LoadMode::Additive);
    Scenes::Load("Assets/C.scene", LoadMode::Single);
    EXPECT_TRUE(Scenes::Unload("Assets/C.scene"));
    // C is already gone, so the second call returns false and reports nothing.
    EXPECT_FALSE(Scenes::Unload("Assets/C.scene"));
    Scenes::Load("Assets/A.scene");
    // Reset drops the loaded A without an unloaded line, which is why the expected list ends with
    // "loaded A".
    Scenes::Reset();
    EXPECT_EQ(seen, (std::vector<std::string>{"build A", "loaded A", "build B", "loaded B", "unloaded A with objects",
                                              "unloaded B", "build C", "loaded C", "unloaded C", "build A",
                                              "loaded A"}));
}

// The throwing listener sits between the fixture's own and "late", so "late" in the list proves
// that the exception ended neither the round nor the load.
TEST_F(SceneListenersTest, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    testsupport::LogCapture log;
    int bad = Scenes::AddLoadedListener([](engine::Scene&) { throw std::runtime_error("listener broke"); });
    int late = Scenes::AddLoadedListener([this](engine::Scene&) { seen.push_back("late"); });
    Scenes::Load("Assets/A.scene");
    EXPECT_EQ(seen, (std::vector<std::string>{"build A", "loaded A", "late"}));
    EXPECT_EQ(log.Texts(engine::LogType::Exception).size(), 1u);
    Scenes::RemoveLoadedListener(bad);
    Scenes::RemoveLoadedListener(late);
    // With both extra listeners removed, this load gives neither "late" nor a throw. A was left
    // empty, so its line has no suffix.
    seen.clear();
    Scenes::Load("Assets/B.scene");
    EXPECT_EQ(seen, (std::vector<std::string>{"unloaded A", "build B", "loaded B"}));
}

// Quit listeners run once per process: the whole story is one test.
TEST(AppQuitListenersTest, RunOnceInOrderAtQuitAndNeverAgain) {
    engine::FrameLoop::BindMainThread();
    std::vector<std::string> ran;
    engine::App::AddQuitListener([&] { ran.push_back("first"); });
    int removed = engine::App::AddQuitListener([&] { ran.push_back("removed"); });
    engine::App::AddQuitListener([] { throw std::runtime_error("quit listener broke"); });
    engine::App::AddQuitListener([&] { ran.push_back("last"); });
    // Removed before the quit, so its entry must be missing while its neighbours keep their order.
    engine::App::RemoveQuitListener(removed);
    testsupport::LogCapture log;
    engine::App::Quit(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
    EXPECT_TRUE(engine::FrameLoop::Instance().QuitRequested());
    EXPECT_EQ(log.Texts(engine::LogType::Exception).size(), 1u);

    // Neither the exit notice nor a second quit may start another round, not even for a listener
    // added after the first.
    engine::App::AddQuitListener([&] { ran.push_back("too late"); });
    engine::App::NotifyExit();
    engine::App::Quit(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
}

}  // namespace
