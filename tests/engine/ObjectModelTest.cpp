/*
 * Checks the life of scene objects and components: hook order, deferred and immediate destruction,
 * scene loads, activation, messages and weak references. The test components append "tag.event"
 * strings to one global list, which the fixture empties; a test builds objects, advances frames by
 * hand and compares the list. Many cases add, destroy or load from inside a hook, because that
 * changes the lists the engine is walking at that moment. Refs are taken before a destruction,
 * since a plain pointer or reference cannot tell afterwards whether its target is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Template.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

// Kept outside the components so that the events of a destroyed one can still be read.
std::vector<std::string> g_events;

class Recorder : public Component {
public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    // Optional. It runs after the update event is recorded, so whatever the body causes appears
    // behind "tag.update".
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

class ObjectModel : public testsupport::FrameTest {
protected:
    void SetUp() override {
        // Drops what earlier tests recorded, including events from their teardown, before the base
        // class prepares the engine.
        g_events.clear();
        FrameTest::SetUp();
    }
};

}  // namespace

TEST_F(ObjectModel, HooksRunInLifecycleOrderAcrossTwoFrames) {
    auto& a = Scenes::CreateObject("a");
    a.Add<Recorder>("A");
    // OnCreate already ran inside Add. OnStart waits for the first frame and runs once, so the
    // second frame adds only update and late.
    FrameLoop::Instance().RunFrames(2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "A.start", "A.update", "A.late", "A.update", "A.late"}));
}

TEST_F(ObjectModel, ComponentAddedMidFrameStartsBeforeItsFirstUpdate) {
    auto& a = Scenes::CreateObject("a");
    auto& host = a.Add<Recorder>("A");
    host.onUpdate = [](Recorder& self) {
        // The size check stops after one addition. Without it A would add another "B" on each of
        // its updates.
        if (!self.Owner().Get<Recorder>() || self.Owner().Components().size() > 1) return;
        self.Owner().Add<Recorder>("B");
    };
    FrameLoop::Instance().RunFrames(2);
    // In the first frame B is created at once inside A's update but gets no start, update or late.
    // In the second frame it starts when its turn comes, after A's update and just before its own
    // first one.
    std::vector<std::string> expected{"A.create", "A.start", "A.update", "B.create", "A.late",
                                      "A.update", "B.start", "B.update", "A.late", "B.late"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(ObjectModel, DestroyTakesEffectAtFrameEndAndRefsTestFalse) {
    auto& a = Scenes::CreateObject("a");
    auto& rec = a.Add<Recorder>("A");
    Ref<SceneObject> objRef(a);
    Ref<Recorder> compRef(rec);
    // Destroy only requests the end: A still gets its late update in this frame, and "A.destroy"
    // follows at the end of it.
    rec.onUpdate = [](Recorder& self) { Destroy(&self.Owner()); };
    FrameLoop::Instance().Tick();
    EXPECT_FALSE(objRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "A.start", "A.update", "A.late", "A.destroy"}));
    FrameLoop::Instance().Tick();
    // Another frame adds nothing to the five events, so the object is neither updated nor
    // destroyed again.
    EXPECT_EQ(g_events.size(), 5u);
}

TEST_F(ObjectModel, DestroyNowRunsAtOnceForChildrenToo) {
    auto& parent = Scenes::CreateObject("p");
    auto& child = parent.CreateChild("c");
    child.Add<Recorder>("C");
    Ref<SceneObject> childRef(child);
    // No frame is run in this test, so the child's destroy event and the false ref must both come
    // from inside this call.
    DestroyNow(&parent);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(g_events, (std::vector<std::string>{"C.create", "C.destroy"}));
}

TEST_F(ObjectModel, DestroyNowOnAComponentEndsOnlyThatComponentAndOnlyOnce) {
    auto& o = Scenes::CreateObject("o");
    auto& a = o.Add<Recorder>("A");
    o.Add<Recorder>("B");
    Ref<Component> aRef(a);
    Ref<SceneObject> oRef(o);
    DestroyNow(&a);
    EXPECT_FALSE(aRef);
    EXPECT_TRUE(oRef);
    // With A gone, the lookup by type has to find B, the one component left.
    EXPECT_EQ(o.Get<Recorder>(), o.Components().front().get());
    ASSERT_EQ(o.Components().size(), 1u);
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "B.create", "A.destroy"}));
    FrameLoop::Instance().Tick();
    // The frame after an immediate destroy must not end A a second time, while B goes on being
    // updated.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "A.destroy"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "B.update"), 1);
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
    // The mark belongs to this one object, so "temp" from the same scene gets no protection from
    // it.
    keeper->KeepAcrossSceneLoads();
    Ref<SceneObject> keepRef(keeper), tempRef(Scenes::FindObject("temp"));
    Scenes::Load("Next.scene", LoadMode::Single);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(tempRef);
    // Checked before any Tick: a single load destroys the old objects inside the call and not at
    // the end of the frame.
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
    // Switched off before Add, because adding to an active object runs OnCreate immediately.
    a.SetActive(false);
    a.Add<Recorder>("A");
    FrameLoop::Instance().Tick();
    EXPECT_TRUE(g_events.empty());
    // The global search passes over inactive objects. FindInChildren with true includes them, and
    // it starts at the object itself, since the Recorder sits on "a" and not on a child.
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
    // "Button" is a child of "Form" and so a grandchild of the canvas, which means FindChild
    // searches below the direct children.
    EXPECT_NE(canvas.FindChild("Button"), nullptr);
    // A default-constructed Template has nothing to build from, and Create throws instead of
    // returning an empty object.
    EXPECT_THROW(Template().Create(), std::logic_error);
}

namespace {
// Runs a hook body given by the test.
class Hooked : public Component {
public:
    explicit Hooked(std::string tag) : tag_(std::move(tag)) {}
    // An empty body is skipped. Set onCreate while the object is still inactive: on an active one
    // OnCreate has already run when Add returns.
    std::function<void(Hooked&)> onCreate, onUpdate, onDestroy;
    std::function<bool(Hooked&)> onMessage;

    bool ReceiveMessage(const std::string& method, const std::string&) override {
        g_events.push_back(tag_ + "." + method);
        // Without a body the message counts as accepted.
        return onMessage ? onMessage(*this) : true;
    }

protected:
    // Records no event, so the expected lists of tests with Hooked contain no ".create" entries,
    // nor any for start or late update, which it does not override.
    void OnCreate() override {
        if (onCreate) onCreate(*this);
    }
    void OnUpdate() override {
        g_events.push_back(tag_ + ".update");
        if (onUpdate) onUpdate(*this);
    }
    void OnDestroy() override {
        // Recorded before the body runs, so the event is there even when the body throws or
        // destroys its owner.
        g_events.push_back(tag_ + ".destroy");
        if (onDestroy) onDestroy(*this);
    }

private:
    std::string tag_;
};

// For tests where it matters that something happened but not in which order.
bool Has(const std::string& event) { return std::find(g_events.begin(), g_events.end(), event) != g_events.end(); }
}  // namespace

TEST_F(ObjectModel, AnObjectThatDestroysItselfFromOnDestroyDoesNotHideItsSiblingsFromDestruction) {
    // Children of one parent, roots of one scene, components of one object: each first one destroys
    // its own object (or itself) from OnDestroy, which takes it out of the list being walked.
    auto selfDestroy = [](Hooked& h) { DestroyNow(&h.Owner()); };

    auto& parent = Scenes::CreateObject("parent");
    parent.CreateChild("a").Add<Hooked>("A").onDestroy = selfDestroy;
    parent.CreateChild("b").Add<Hooked>("B");
    parent.CreateChild("c").Add<Hooked>("C");
    Ref<SceneObject> b(parent.FindChild("b"));
    // When "a" takes itself out of [a, b, c], "b" moves to index 0, and a walk that simply went on
    // to index 1 would pass over it. Hence the checks on the second sibling here and in the two
    // cases below.
    DestroyNow(&parent);
    EXPECT_TRUE(Has("A.destroy") && Has("B.destroy") && Has("C.destroy"));
    EXPECT_FALSE(b);

    g_events.clear();
    Scenes::RegisterBuilder("Roots.scene", [&](Scene& s) {
        s.CreateObject("r1").Add<Hooked>("R1").onDestroy = selfDestroy;
        s.CreateObject("r2").Add<Hooked>("R2");
        s.CreateObject("r3").Add<Hooked>("R3");
    });
    // Has no objects; loading it serves to end the scene before it.
    Scenes::RegisterBuilder("Empty.scene", [](Scene&) {});
    Scenes::Load("Roots.scene");
    Ref<SceneObject> r2(Scenes::FindObject("r2"));
    Scenes::Load("Empty.scene");
    EXPECT_TRUE(Has("R1.destroy") && Has("R2.destroy") && Has("R3.destroy"));
    EXPECT_FALSE(r2);

    g_events.clear();
    auto& holder = Scenes::CreateObject("holder");
    // X is already being destroyed when this asks for it again, so the nested call must neither
    // recurse without end nor disturb Y and Z.
    holder.Add<Hooked>("X").onDestroy = [](Hooked& h) { DestroyNow(&h); };
    auto& y = holder.Add<Hooked>("Y");
    holder.Add<Hooked>("Z");
    Ref<Hooked> yRef(y);
    DestroyNow(&holder);
    EXPECT_TRUE(Has("X.destroy") && Has("Y.destroy") && Has("Z.destroy"));
    EXPECT_FALSE(yRef);
    // One more frame lets the loop walk its lists after all these removals, where a leftover entry
    // would be used.
    FrameLoop::Instance().Tick();
}

TEST_F(ObjectModel, AComponentThatDestroysItselfOnAMessageDoesNotStopTheNextOneFromGettingIt) {
    auto& o = Scenes::CreateObject("o");
    // A leaves the component list while the message is being passed along it, so B moves into A's
    // place and must still be reached.
    o.Add<Hooked>("A").onMessage = [](Hooked& h) {
        DestroyNow(&h);
        return true;
    };
    o.Add<Hooked>("B");
    o.Add<Hooked>("C");
    EXPECT_TRUE(o.SendMessage("OnLogin", "{}"));
    EXPECT_TRUE(Has("A.OnLogin") && Has("B.OnLogin") && Has("C.OnLogin"));
}

TEST_F(ObjectModel, ARefConvertedAfterItsObjectWasFreedIsNull) {
    Ref<Hooked> component;
    Ref<SceneObject> object;
    {
        auto& o = Scenes::CreateObject("o");
        component = Ref<Hooked>(o.Add<Hooked>("A"));
        object = Ref<SceneObject>(o);
        Destroy(&o);
    }
    FrameLoop::Instance().Tick();  // destroyed at frame end and freed
    // The conversion happens after the object was freed, so it has to ask whether the target still
    // lives and not just copy the pointer.
    Ref<Component> asComponent = component;
    Ref<Object> asObject = object;
    EXPECT_FALSE(asComponent);
    EXPECT_FALSE(asObject);
    // Testing false is not enough: the converted ref must not carry the old address either.
    EXPECT_EQ(asComponent.GetUnchecked(), nullptr);
}

TEST_F(ObjectModel, ASingleLoadFromInsideOnUpdateEndsTheOldSceneAndStartsTheNewOneNextFrame) {
    Scenes::RegisterBuilder("Old.scene", [](Scene& s) {
        auto& o = s.CreateObject("old");
        // Load without a mode replaces the current scene, here while that scene's own component is
        // being updated.
        o.Add<Hooked>("Loader").onUpdate = [](Hooked&) { Scenes::Load("New.scene"); };
        o.Add<Hooked>("Sibling");
        // This object would have its turn after the loader in the same frame. It must be destroyed
        // without getting that update.
        s.CreateObject("later").Add<Hooked>("Later");
    });
    Scenes::RegisterBuilder("New.scene", [](Scene& s) { s.CreateObject("new").Add<Hooked>("New"); });
    auto& keeper = Scenes::CreateObject("keeper");
    keeper.Add<Hooked>("Keeper");
    // Marked before the first load, so it outlives both loads and shows that updates go on for
    // what remains.
    keeper.KeepAcrossSceneLoads();
    Scenes::Load("Old.scene");
    FrameLoop::Instance().Tick();
    // The old scene's components are destroyed inside the call and run no hook after it.
    EXPECT_EQ(g_events, (std::vector<std::string>{"Keeper.update", "Loader.update", "Loader.destroy",
                                                  "Sibling.destroy", "Later.destroy"}));
    g_events.clear();
    FrameLoop::Instance().Tick();
    // The new component was built during the previous frame but has its first update only in this
    // one.
    EXPECT_EQ(g_events, (std::vector<std::string>{"Keeper.update", "New.update"}));
    EXPECT_EQ(Scenes::FindObject("old"), nullptr);
}

TEST_F(ObjectModel, ObjectsCannotBeCreatedUnderADestroyedParent) {
    auto& parent = Scenes::CreateObject("parent");
    // The calls below still go through this reference, so no frame is run in between that could
    // free the destroyed object.
    DestroyNow(&parent);
    EXPECT_THROW(parent.CreateChild("late"), std::logic_error);
    EXPECT_THROW(Template("Form", [](SceneObject&) {}).Create(&parent), std::logic_error);
    auto& loose = Scenes::CreateObject("loose");
    EXPECT_THROW(loose.SetParent(&parent), std::logic_error);
    // The refused SetParent leaves the object where it was, without a parent.
    EXPECT_EQ(loose.Parent(), nullptr);
}

TEST_F(ObjectModel, AThrowingOnDestroyIsLoggedAndTheRestIsStillDestroyed) {
    testsupport::LogCapture log;
    auto& o = Scenes::CreateObject("o");
    auto& thrower = o.Add<Hooked>("A");
    thrower.onDestroy = [](Hooked&) { throw std::runtime_error("cleanup failed"); };
    bool listenerRan = false;
    // Registered on the component that throws, so it shows that listeners are told even though
    // OnDestroy did not finish.
    thrower.AddDestroyListener([&] { listenerRan = true; });
    o.Add<Hooked>("B");
    Ref<SceneObject> ref(o);
    Destroy(&o);
    EXPECT_NO_THROW(FrameLoop::Instance().Tick());
    auto exceptions = log.Texts(LogType::Exception);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(listenerRan);
    EXPECT_TRUE(Has("B.destroy"));
    // Exactly one entry: the error is logged once, and B's destruction adds none.
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("cleanup failed"), std::string::npos);
}

TEST_F(ObjectModel, AChildThatDestroysItselfWhenActivatedDoesNotKeepItsSiblingFromStarting) {
    auto& parent = Scenes::CreateObject("parent");
    // Inactive before the children are added, so A's body can be set after Add and runs only when
    // the parent is activated.
    parent.SetActive(false);
    parent.CreateChild("a").Add<Hooked>("A").onCreate = [](Hooked& h) { DestroyNow(&h.Owner()); };
    parent.CreateChild("b").Add<Hooked>("B");
    parent.SetActive(true);
    FrameLoop::Instance().Tick();
    // A is gone before its first update and leaves just its destroy event. B is activated and
    // updated as usual, although the list of children shrank during the walk.
    EXPECT_EQ(g_events, (std::vector<std::string>{"A.destroy", "B.update"}));
}
