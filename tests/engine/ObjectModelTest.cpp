#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "engine/Template.h"

using namespace engine;

namespace {

std::vector<std::string> g_events;

class Recorder : public Component {
public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    std::function<void(Recorder&)> onUpdate;

protected:
    void OnCreate() override { g_events.push_back(tag_ + ".create"); }
    void OnStart() override { g_events.push_back(tag_ + ".start"); }
    void OnUpdate() override {
        g_events.push_back(tag_ + ".update");
        if (onUpdate) onUpdate(*this);
    }
    void OnLateUpdate() override { g_events.push_back(tag_ + ".late"); }
    void OnDestroy() override { g_events.push_back(tag_ + ".destroy"); }

private:
    std::string tag_;
};

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        FrameLoop::Instance().SetClock(std::make_unique<ManualClock>(0.1));
    }
    void TearDown() override { Scenes::Reset(); }
};

}  // namespace

TEST_F(ObjectModel, HooksRunInLifecycleOrderAcrossTwoFrames) {
    auto& a = Scenes::CreateObject("a");
    a.Add<Recorder>("A");
    FrameLoop::Instance().RunFrames(2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "A.start", "A.update", "A.late", "A.update", "A.late"}));
}

TEST_F(ObjectModel, ComponentAddedMidFrameStartsBeforeItsFirstUpdate) {
    auto& a = Scenes::CreateObject("a");
    auto& host = a.Add<Recorder>("A");
    host.onUpdate = [](Recorder& self) {
        if (!self.Owner().Get<Recorder>() || self.Owner().Components().size() > 1) return;
        self.Owner().Add<Recorder>("B");
    };
    FrameLoop::Instance().RunFrames(2);
    std::vector<std::string> expected{"A.create", "A.start", "A.update", "B.create", "A.late",
                                      "A.update", "B.start", "B.update", "A.late", "B.late"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(ObjectModel, DestroyTakesEffectAtFrameEndAndRefsTestFalse) {
    auto& a = Scenes::CreateObject("a");
    auto& rec = a.Add<Recorder>("A");
    Ref<SceneObject> objRef(a);
    Ref<Recorder> compRef(rec);
    rec.onUpdate = [](Recorder& self) { Destroy(&self.Owner()); };
    FrameLoop::Instance().Tick();
    EXPECT_FALSE(objRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "A.start", "A.update", "A.late", "A.destroy"}));
    FrameLoop::Instance().Tick();
    EXPECT_EQ(g_events.size(), 5u);
}

TEST_F(ObjectModel, DestroyNowRunsAtOnceForChildrenToo) {
    auto& parent = Scenes::CreateObject("p");
    auto& child = parent.CreateChild("c");
    child.Add<Recorder>("C");
    Ref<SceneObject> childRef(child);
    DestroyNow(&parent);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(g_events, (std::vector<std::string>{"C.create", "C.destroy"}));
}

TEST_F(ObjectModel, SingleLoadKeepsPersistentObjectsAndDestroysTheRest) {
    Scenes::RegisterBuilder("Boot.scene", [](Scene& s) {
        s.CreateObject("keeper").Add<Recorder>("K");
        s.CreateObject("temp").Add<Recorder>("T");
    });
    Scenes::RegisterBuilder("Next.scene", [](Scene& s) { s.CreateObject("next").Add<Recorder>("N"); });
    Scenes::Load("Boot.scene");
    SceneObject* keeper = Scenes::FindObject("keeper");
    ASSERT_NE(keeper, nullptr);
    keeper->KeepAcrossSceneLoads();
    Ref<SceneObject> keepRef(keeper), tempRef(Scenes::FindObject("temp"));
    Scenes::Load("Next.scene", LoadMode::Single);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(tempRef);
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "T.destroy"), g_events.end());
    EXPECT_EQ(std::find(g_events.begin(), g_events.end(), "K.destroy"), g_events.end());
    EXPECT_NE(Scenes::FindFirst<Recorder>(), nullptr);
    FrameLoop::Instance().Tick();
    EXPECT_NE(Scenes::FindObject("next"), nullptr);
    EXPECT_EQ(Scenes::FindObject("temp"), nullptr);
}

TEST_F(ObjectModel, AdditiveLoadKeepsEarlierScenesAndUnknownSceneThrows) {
    Scenes::RegisterBuilder("A.scene", [](Scene& s) { s.CreateObject("a"); });
    Scenes::RegisterBuilder("B.scene", [](Scene& s) { s.CreateObject("b"); });
    Scenes::Load("A.scene");
    Scenes::Load("B.scene", LoadMode::Additive);
    EXPECT_NE(Scenes::FindObject("a"), nullptr);
    EXPECT_NE(Scenes::FindObject("b"), nullptr);
    EXPECT_THROW(Scenes::Load("Missing.scene"), std::runtime_error);
}

TEST_F(ObjectModel, InactiveObjectsAreSkippedAndCreateWaitsForActivation) {
    auto& a = Scenes::CreateObject("a");
    a.SetActive(false);
    a.Add<Recorder>("A");
    FrameLoop::Instance().Tick();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(Scenes::FindFirst<Recorder>(), nullptr);
    EXPECT_NE(a.FindInChildren<Recorder>(true), nullptr);
    a.SetActive(true);
    FrameLoop::Instance().Tick();
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "A.start", "A.update", "A.late"}));
}

TEST_F(ObjectModel, TemplateCreatesUnderParent) {
    Template t("Form", [](SceneObject& root) { root.CreateChild("Button"); });
    auto& canvas = Scenes::CreateObject("Canvas");
    auto& form = t.Create(&canvas);
    EXPECT_EQ(form.Name(), "Form");
    EXPECT_EQ(form.Parent(), &canvas);
    EXPECT_NE(canvas.FindChild("Button"), nullptr);
    EXPECT_THROW(Template().Create(), std::logic_error);
}
