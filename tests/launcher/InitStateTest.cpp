// InitState through the real boot: the bootstrap scene, the content system on the built app's packaged
// content, the analytics-platform value, and a facade whose InitSDK answer the test decides.
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "gantry/FakeSdkManager.h"
#include "launcher/LocalBootstrap.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/InitState.h"
#include "launcher/states/PrivacyState.h"
#include "platform/content/ContentSystem.h"

namespace {

using launchertest::LauncherTest;
namespace fs = std::filesystem;
using platform::content::ContentSystem;

// The offline facade, but InitSDK is answered when and how the test says.
class ScriptedSdk : public FakeSdkManager {
public:
    // Later leaves InitSDK unanswered: the callbacks stay in pendingSuccess and pendingFailure
    // until the test calls one of them.
    enum class Answer { Success, Failure, Later };
    // Static because the test picks the answer before Boot, when the object does not exist yet. It
    // outlives a test, so SetUp puts it back to Success.
    static inline Answer answer = Answer::Success;
    // Not an owner: the scene object made by the CreateSdkManager hook holds the component. Valid
    // as long as that object lives.
    static inline ScriptedSdk* installed = nullptr;

    void Install() {
        SetInstance(this);
        installed = this;
    }
    // Success and Failure call back before InitSDK returns, so InitState sees its SDK task finish
    // while it is still inside its own Enter. Code that expects the answer only after the call
    // would break here.
    void InitSDK(TextCallback onSuccess, TextCallback onFailed) override {
        ++initCalls;
        if (answer == Answer::Success) onSuccess("ok");
        else if (answer == Answer::Failure) onFailed("no network");
        else {
            pendingSuccess = std::move(onSuccess);
            pendingFailure = std::move(onFailed);
        }
    }
    // Keeps the ids in call order, so ExpectFinished can tell one call with the right value from a
    // repeated or an extra one.
    void SetPlatformId(const std::string& platformId) override { platformIds.push_back(platformId); }

    int initCalls = 0;
    TextCallback pendingSuccess, pendingFailure;
    std::vector<std::string> platformIds;
};

// SetUp prepares paths, settings and the SDK hook, and a test may change them until it calls Boot,
// which builds the scene and enters InitState. ExpectFinished then runs frames to the end of the
// state and checks the outcome the tests share.
class InitStateTest : public LauncherTest {
protected:
    void SetUp() override {
        // Has to come first: the base SetUp installs its own CreateSdkManager hook, which would
        // otherwise replace the scripted one set below.
        LauncherTest::SetUp();
        // The content system's state is static. Without a reset here and in TearDown, one test
        // could find it already initialised by another.
        ContentSystem::ResetForTesting();
        ContentSystem::SetRuntimePath(LANTERN_TEST_PACKAGED_CONTENT_DIR);
        // The folder the packaged version file is read from when no LocalBiPlatform is stored.
        engine::App::SetPackagedAssetsPath(LANTERN_TEST_PACKAGED_DIR);
        ScriptedSdk::answer = ScriptedSdk::Answer::Success;
        InitState::CreateSdkManager = [] {
            engine::Scenes::CreateObject("_ScriptedSdk").Add<ScriptedSdk>().Install();
        };
        // Created here but handed over in Boot, so a test can still change a switch in between, as
        // the NeverSleep = false case does.
        settings = std::make_shared<LocalSettings>();
        settings->RunInBackground = true;
        settings->NeverSleep = true;
    }
    void TearDown() override {
        LauncherTest::TearDown();
        ContentSystem::ResetForTesting();
    }
    void Boot() {
        LocalBootstrap::Build(engine::Scenes::Active(), {.settings = settings, .withLogSaver = false});
        controller = engine::Scenes::FindFirst<LocalLoadingController>();
        ASSERT_NE(controller, nullptr);
        Tick();  // the controller starts: InitState is entered
        ASSERT_TRUE(controller->m_FSM && controller->m_FSM->CurState());
        // typeid compares the exact dynamic type. After this one frame InitState is still current,
        // even when the platform value and the SDK answered inside Enter, because the content
        // system has yet to finish.
        ASSERT_EQ(typeid(*controller->m_FSM->CurState()), typeid(InitState));
    }
    bool InPrivacyState() const {
        auto& current = controller->m_FSM->CurState();
        // The pointer is checked first because typeid needs an object to look at, and a machine
        // may have no current state.
        return current && typeid(*current) == typeid(PrivacyState);
    }
    // Values the tests rely on: 0.06 with the platform value and the SDK done, 0.07 with the
    // platform value and the content system done, 0.1 when InitState has finished.
    float Progress() const { return controller->ProgressView()->GetProgress(); }
    // Position of the first line that equals text, or -1. Tests compare positions to prove order,
    // so they first assert that the earlier line was found: -1 would make a "later than" check
    // pass too easily.
    int IndexOf(const std::string& text) const {
        auto texts = log.Texts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text) return static_cast<int>(i);
        return -1;
    }
    // After the three tasks: the finishing steps and the change to PrivacyState.
    void ExpectFinished(const std::string& platform) {
        // Frames are run until the change happens instead of a fixed number, since the content
        // system's reading takes real time.
        ASSERT_TRUE(TickUntil([&] { return InPrivacyState(); })) << ::testing::PrintToString(log.Texts());
        ASSERT_NE(ScriptedSdk::installed, nullptr);
        // Comparing the whole vector also fails when the id is set twice.
        EXPECT_EQ(ScriptedSdk::installed->platformIds, std::vector<std::string>{platform});
        EXPECT_EQ(log.Count("[Fake][TDTrack_ClientGuildStep] roleId = , stepId = 10010"), 1);
        // The finished tape must be gone from LocalTapeUtils, not just be complete.
        EXPECT_EQ(LocalUtility::LocalTapeUtils::GetTape(InitState::TapeName), nullptr);
        EXPECT_EQ(log.Count("[Tape-InitState] All Finished"), 1);
        EXPECT_NEAR(Progress(), 0.1f, 1e-6);
        // Also holds after content retries: trying the content system again must not initialise
        // the SDK again.
        EXPECT_EQ(ScriptedSdk::installed->initCalls, 1);
    }

    std::shared_ptr<LocalSettings> settings;
    LocalLoadingController* controller = nullptr;
};

TEST_F(InitStateTest, EnterSetsTheSwitchesAndFinishesTasksThatAnswerInsideTheirCalls) {
    engine::Preferences::SetString("LocalBiPlatform", "gp");  // the platform task finishes inside step 6
    // These three calls set the opposite of what Enter should leave behind. The fixture already
    // starts FDebug at Verbose and -1, so without Init(Error, 10) the last two checks would pass
    // even if Enter did nothing.
    engine::App::SetRunInBackground(false);
    engine::Device::SetSleepTimeout(engine::Device::kSystemSetting);
    FDebug::Init(FLogLevel::Error, 10);
    Boot();
    EXPECT_EQ(controller->m_DescriptionText->GetText(), "Initializing...");
    EXPECT_TRUE(engine::App::RunInBackground());
    EXPECT_EQ(engine::Device::SleepTimeout(), engine::Device::kNeverSleep);
    EXPECT_EQ(FDebug::LogLevel(), FLogLevel::Verbose);
    EXPECT_EQ(FDebug::MaxStrLen(), -1);
    // The platform value and the SDK both finished inside Enter, in this order.
    int platform = IndexOf("[InitState] LocalBiPlatform Initialized: gp");
    int sdk = IndexOf("[InitState] InitSDK Success");
    ASSERT_GE(platform, 0);
    ASSERT_GT(sdk, platform);
    // Three tasks are counted down, so the first to finish leaves 2. The position platform + 1
    // shows that the count follows directly on the task's own line.
    EXPECT_EQ(IndexOf("[Tape-InitState] task-InitBiHelper is Finished, Left : 2"), platform + 1);
    EXPECT_EQ(IndexOf("[Tape-InitState] task-InitSDK Success is Finished, Left : 1"), sdk + 1);
    ExpectFinished("gp");
    // The content system comes last here, which is why its task line below says 0 left.
    EXPECT_GT(IndexOf("[InitState] Content system initialized"), sdk);
    EXPECT_EQ(log.Count("[Tape-InitState] task-InitContentSystem is Finished, Left : 0"), 1);
}

TEST_F(InitStateTest, SdkAnsweringLastFromAnotherThreadStillCountsOnTheMainThread) {
    settings->NeverSleep = false;
    ScriptedSdk::answer = ScriptedSdk::Answer::Later;
    Boot();
    EXPECT_EQ(engine::Device::SleepTimeout(), engine::Device::kSystemSetting);
    // The platform value comes from the packaged version file, the content system from its runtime path.
    ASSERT_TRUE(TickUntil([&] { return log.HasPrefix("[InitState] LocalBiPlatform Initialized: ") &&
                                       log.Count("[InitState] Content system initialized") == 1; }));
    // Another 20 frames, 2 s of game time, show that InitState keeps waiting for the SDK instead
    // of moving on with two of three tasks.
    Tick(20);
    EXPECT_FALSE(InPrivacyState());
    EXPECT_NEAR(Progress(), 0.07f, 1e-6);
    // The test does not know what the built app's version file says, so it takes the value that
    // was stored and later expects SetPlatformId to get the same one.
    const std::string platform = engine::Preferences::GetString("LocalBiPlatform");
    EXPECT_FALSE(platform.empty());

    auto answer = ScriptedSdk::installed->pendingSuccess;
    // join makes sure the callback has returned before the checks, and no frame runs in between.
    // Unchanged progress and the absent success line therefore mean that the callback only handed
    // its work to the main thread.
    std::thread([answer] { answer("late"); }).join();
    EXPECT_NEAR(Progress(), 0.07f, 1e-6);  // nothing counted off the main thread
    EXPECT_EQ(log.Count("[InitState] InitSDK Success"), 0);
    ExpectFinished(platform);
    EXPECT_EQ(log.Count("[Tape-InitState] task-InitSDK Success is Finished, Left : 0"), 1);
}

TEST_F(InitStateTest, FailedSdkInitialisationIsLoggedCountedAndGoesOn) {
    engine::Preferences::SetString("LocalBiPlatform", "gp");
    ScriptedSdk::answer = ScriptedSdk::Answer::Failure;
    Boot();
    auto errors = log.Texts(engine::LogType::Error);
    // Asserted before errors[0] is read. The failure is there right after Boot because the
    // callback ran inside InitSDK.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], "[InitState] InitSDK Failed: no network");
    EXPECT_EQ(log.Count("[Tape-InitState] task-InitSDK Failed is Finished, Left : 1"), 1);
    // A failed SDK ends in the same state as a successful one, with the same final progress and
    // platform id.
    ExpectFinished("gp");
}

TEST_F(InitStateTest, FailingContentSystemIsRetriedEveryHalfSecondUntilItSucceeds) {
    engine::Preferences::SetString("LocalBiPlatform", "gp");
    const fs::path runtime = data.Path() / "runtime";
    fs::create_directories(runtime);
    // Replaces the path from SetUp with an empty folder, so initialisation fails until the content
    // is copied in. Has to happen before Boot, which starts the first try.
    ContentSystem::SetRuntimePath(runtime.string());
    Boot();
    const std::string failure = "[InitState] Content system initialization failed: ";
    auto failures = [&] {
        int n = 0;
        // rfind(failure, 0) == 0 means "starts with"; the reason after the prefix is left open.
        // The comparison binds tighter than +=, so each matching line adds 1.
        for (const auto& l : log.Lines()) n += l.type == engine::LogType::Error && l.text.rfind(failure, 0) == 0;
        return n;
    };
    std::vector<std::int64_t> failedAt;
    // The cap of 2000 frames ends the loop if retries stop coming; the assertion after it then
    // reports that.
    for (int frame = 0; failures() < 3 && frame < 2000; ++frame) {
        int before = failures();
        Tick();
        // The clock is manual, so frames alone take hardly any real time. The pause gives the
        // content system's reader a chance to work.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (failures() > before) failedAt.push_back(engine::Time::FrameCount());
    }
    ASSERT_GE(failedAt.size(), 2u) << "fewer than three tries";  // the first may fail inside Boot's frame
    // At least 0.5 s of game time (five frames of 0.1 s) between a failure and the next one; the rest is
    // the real time the content system's reader takes.
    for (std::size_t i = 1; i < failedAt.size(); ++i) EXPECT_GE(failedAt[i] - failedAt[i - 1], 5);
    EXPECT_NEAR(Progress(), 0.06f, 1e-6);  // no content step yet
    EXPECT_FALSE(InPrivacyState());

    // No frame runs between the third failure and this copy, so the fourth try finds the complete
    // folder. That is why the number of failures stays at 3 below.
    fs::copy(LANTERN_TEST_PACKAGED_CONTENT_DIR, runtime, fs::copy_options::recursive);
    ExpectFinished("gp");
    EXPECT_EQ(failures(), 3);
    EXPECT_EQ(log.Count("[InitState] Content system initialized"), 1);
}

}  // namespace
