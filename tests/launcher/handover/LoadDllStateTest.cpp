// The code-module state on the real content system and module runtime: the sample game's payloads built
// into a local content set and loaded into this test process. The hand-over is the real FinishLoadState,
// aimed at a scene no catalog holds, so the bootstrap scene stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../ContentCallsKit.h"
#include "HandOverKit.h"
#include "launcher/states/FinishLoadState.h"
#include "launcher/states/LoadDllState.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "platform/hotupdate/TypeRegistry.h"

using namespace handovertest;
namespace hotupdate = platform::hotupdate;

namespace {

// Sent once all three phases have succeeded. A run that skips loading or stops inside a phase
// leaves the facade's list empty, which the tests below use as proof of either outcome.
constexpr std::int32_t kHybridDllsLoaded = 10050;
// The log names the payload by its key's file name without ".bytes", while the metadata registry
// is asked by library name: key ".../lantern.dll.bytes" logs as 'lantern.dll' and is looked up as
// "liblantern.so".
const std::string kAotOk = "RegisterSupplementaryMetadata, name 'lantern.dll' mode 'Superset' error 'OK'";

class LoadDllStateTest : public ::testing::Test {
protected:
    // gtest calls this after f is constructed and before the test body, so the path is set before
    // any test starts the states.
    void SetUp() override { f.settings->LauncherPath = "Assets/Test/NoSuch.scene"; }
    // Waits for the line logged on entry to FinishLoadState. Lines written later, such as the
    // scene load's failure, may or may not be there yet, so OwnErrors drops that failure instead
    // of the tests expecting it.
    bool RunUntilHandOver() { return f.RunUntil([&] { return f.Has("FinishLoadState: Enter"); }); }
    // Error lines other than the scene load's, which fails here by design, and the content system's own
    // report of each failed operation.
    std::vector<std::string> OwnErrors() const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at index 0, so this is a prefix test; the same
        // words further inside a line do not exclude it.
        for (const auto& e : f.Errors())
            if (e.rfind("FinishLoadState: LoadLauncherScene Failed", 0) != 0 && e.rfind("Content operation failed: ", 0) != 0)
                out.push_back(e);
        return out;
    }
    // Built anew for each test, so changed settings and recorded steps do not carry over to the
    // next one.
    HandOverFixture f;
};

TEST_F(LoadDllStateTest, HybridOffLoadsNothingSendsNoEventAndHandsOverInTheFirstFrame) {
    f.settings->EnableHybrid = false;
    f.PackageGame();
    f.Start<LoadDllState, FinishLoadState>();
    // Read after Start, so the expected difference of 1 counts only the frame in which the state
    // runs and hands over.
    const auto startFrame = engine::Time::FrameCount();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(engine::Time::FrameCount(), startFrame + 1);
    EXPECT_TRUE(f.InOrder({"LoadDllState: Enter", "LoadDllState: EnableHybrid is false", "FinishLoadState: Enter"}));
    EXPECT_FALSE(f.Has("补充元数据"));
    // These checks ask the registries themselves, so a load that wrote no log line would still be
    // noticed.
    EXPECT_FALSE(hotupdate::IsMetadataRegistered("liblantern.so"));
    EXPECT_EQ(hotupdate::ModuleLoader::Find("GameFrame"), nullptr);
    EXPECT_TRUE(f.steps->steps.empty());
}

TEST_F(LoadDllStateTest, LoadsMetadataFrameAndGameInOrderThenSendsTheEventAndHandsOver) {
    f.PackageGame();
    // 0.5 leaves room below the bar's end: the single metadata file moves it by 0.1 to 0.6, and
    // any step added by the frame or game phase would show as a higher value.
    auto& view = f.AddView(0.5f);
    f.Start<LoadDllState, FinishLoadState>();
    ASSERT_TRUE(RunUntilHandOver());
    // Each search begins after the previous match, so a swapped pair of phases fails here while
    // additional lines in between do not.
    EXPECT_TRUE(f.InOrder({
        "LoadDllState: Enter",
        "补充元数据",
        kAotOk,
        "完成AOT脚本加载",
        "LoadDllState: LoadAOTDlls Success",
        "加载Frame程序集",
        "成功加载Frame_dll, name : Assets/_Project/Res/HotFrame/GameFrame.dll.bytes",
        "LoadHotFrameAssembly, name 'GameFrame.dll'",
        "LoadDllState: LoadFrameDlls Success",
        "加载Game程序集",
        "成功加载Game_dll, name : Assets/_Project/Res/HotGame/GameMain.dll.bytes",
        "LoadHotGameAssembly, name 'GameMain.dll'",
        "LoadDllState: LoadGameDlls Success",
        "FinishLoadState: Enter",
        "FinishLoadState: Successfully called InitialSettings.SetInitials via reflection.",
    })) << ::testing::PrintToString(f.Texts());
    EXPECT_TRUE(OwnErrors().empty()) << ::testing::PrintToString(OwnErrors());
    EXPECT_EQ(f.steps->steps, std::vector<std::int32_t>{kHybridDllsLoaded});
    // Only the metadata moved the bar.
    EXPECT_FLOAT_EQ(view.GetProgress(), 0.6f);
    EXPECT_TRUE(hotupdate::IsMetadataRegistered("liblantern.so"));
    // The lookup takes the type name and the module name, separated by a comma. Finding the type
    // shows that the game module's types were registered, beyond the log saying it loaded.
    EXPECT_NE(hotupdate::TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"), nullptr);
    EXPECT_NE(hotupdate::ModuleLoader::Find("GameFrame"), nullptr);
}

TEST_F(LoadDllStateTest, RefusedMetadataIsLoggedAndSkippedWhileTheBarStopsAtOne) {
    // Well-formed metadata for a library that is not known to the runtime. It decodes and is
    // refused for its library name, whereas the Broken payload is refused because it is not
    // metadata at all.
    hotupdate::InterfaceMetadata other{"libother.so", "1", {}};
    f.Package({GamePayload(kAotKey)}, {{"Assets/_Project/Res/AOT/Broken.dll.bytes", "no metadata here"},
                                       {"Assets/_Project/Res/AOT/Other.dll.bytes", hotupdate::EncodeMetadata(other)}});
    // Each name becomes a key in the AOT folder, so "Broken" selects
    // "Assets/_Project/Res/AOT/Broken.dll.bytes" packaged above.
    f.settings->HybridAOTAssemblies = {"lantern", "Broken", "Other"};
    f.settings->HybridHotFrameAssemblies = {};
    f.settings->HybridHotGameAssemblies = {};
    // One step of 0.1 from here would give 1.05, so the value passes the end unless it is capped.
    auto& view = f.AddView(0.95f);
    f.Start<LoadDllState, FinishLoadState>();
    ASSERT_TRUE(RunUntilHandOver());
    std::vector<std::string> errors;
    for (const auto& e : OwnErrors())
        if (e.rfind("RegisterSupplementaryMetadata", 0) == 0) errors.push_back(e);
    // Sorted so that the check does not depend on the order in which the assets of the joint load
    // arrive.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "RegisterSupplementaryMetadata, name 'Broken.dll' mode 'Superset' error 'NOT_METADATA'",
                          "RegisterSupplementaryMetadata, name 'Other.dll' mode 'Superset' error 'UNKNOWN_LIBRARY'",
                      }));
    EXPECT_TRUE(f.InOrder({"补充元数据", kAotOk, "完成AOT脚本加载", "LoadDllState: LoadAOTDlls Success"}));
    // Compared exactly, without a float tolerance, because a capped value is 1 itself and not a
    // rounded sum.
    EXPECT_EQ(view.GetProgress(), 1.0f);
}

TEST_F(LoadDllStateTest, EmptyListsSucceedAtOnceAndStillSendTheEvent) {
    f.Package({GamePayload(kAotKey)});
    f.settings->HybridAOTAssemblies = {};
    f.settings->HybridHotFrameAssemblies = {};
    f.settings->HybridHotGameAssemblies = {};
    auto& view = f.AddView(0.3f);
    f.Start<LoadDllState, FinishLoadState>();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(f.InOrder({"补充元数据", "完成AOT脚本加载", "LoadDllState: LoadAOTDlls Success", "加载Frame程序集",
                           "LoadDllState: LoadFrameDlls Success", "加载Game程序集", "LoadDllState: LoadGameDlls Success",
                           "FinishLoadState: Enter"}));
    EXPECT_EQ(f.steps->steps, std::vector<std::int32_t>{kHybridDllsLoaded});
    EXPECT_FLOAT_EQ(view.GetProgress(), 0.3f);
    // The lantern payload is in the package but in no list: the settings decide what is loaded,
    // not the content set.
    EXPECT_FALSE(hotupdate::IsMetadataRegistered("liblantern.so"));
}

// A failure a phase returns (an invalid handle, a load without an asset) retries that phase alone, 0.5 s later.
struct RetryCase {
    // Becomes the test name's suffix, so it has to be unique and made of characters gtest accepts.
    const char* name;
    const char* failKey;  // the payload whose first load is replaced; "" for the metadata load
    bool invalidHandle;   // else: a load that succeeds without an asset
    const char* failedLine;
    const char* retryLine;
    // Logged at the start of each run of the phase, so its count tells how often the phase ran.
    const char* phaseFirstLine;
};
// gtest finds this overload through the argument's type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class LoadDllStateRetries : public LoadDllStateTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(LoadDllStateRetries, RunsThePhaseAgainAfterHalfASecondAndGoesOn) {
    const auto& c = GetParam();
    contentcalls::ScopedContentCalls calls;
    int replaced = 0;
    const std::string failKey = c.failKey;
    // The metadata phase loads its keys together through LoadAssets; the frame and game phases
    // load one key at a time through LoadAsset. The replacement has to sit on the call the phase
    // uses.
    if (failKey.empty()) {
        calls->LoadAssets = [&](const LocalContentCalls::Keys& keys, std::function<void(const LocalContentCalls::Asset&)> perAsset) {
            if (replaced++ == 0) return contentcalls::Invalid<std::vector<LocalContentCalls::Asset>>();
            return LocalContentCalls::Default().LoadAssets(keys, std::move(perAsset));
        };
    } else {
        calls->LoadAsset = [&, invalid = c.invalidHandle](const std::string& key) {
            // The key is compared first, so other loads do not use up the one failure. With
            // kGameKey, the GameFrame load passes through with replaced still 0, the first
            // GameMain load fails, and the retry gets the real asset.
            if (key == failKey && replaced++ == 0)
                return invalid ? contentcalls::Invalid<LocalContentCalls::Asset>()
                               : contentcalls::SucceededWithout<LocalContentCalls::Asset>("LoadAsset", key);
            return LocalContentCalls::Default().LoadAsset(key);
        };
    }
    f.PackageGame();
    f.Start<LoadDllState, FinishLoadState>();
    ASSERT_TRUE(RunUntilHandOver()) << ::testing::PrintToString(f.Texts());
    // Shows that the replaced call was reached; otherwise the run would have had no failure to
    // recover from.
    EXPECT_GE(replaced, 1);

    EXPECT_EQ(OwnErrors(), std::vector<std::string>{c.failedLine});
    EXPECT_EQ(f.Count(c.retryLine), 1);
    // Only the failed phase ran twice.
    for (const char* first : {"补充元数据", "加载Frame程序集", "加载Game程序集"})
        EXPECT_EQ(f.Count(first), std::string(first) == c.phaseFirstLine ? 2 : 1) << first;
    double failedAt = -1, retryAt = -1;
    for (const auto& line : f.Lines()) {
        if (line.text == c.failedLine) failedAt = line.gameTime;
        if (line.text == c.retryLine) retryAt = line.gameTime;
    }
    // The pause is 0.5 s but is noticed only at a frame, and frames here are 0.1 s apart, so the
    // retry falls between 0.5 and 0.6 s; 0.01 on each side absorbs rounding.
    EXPECT_GE(retryAt - failedAt, 0.49);
    EXPECT_LE(retryAt - failedAt, 0.61);
    // The phase's first line is searched for after the retry line, so only its second occurrence
    // can match.
    EXPECT_TRUE(f.InOrder({c.failedLine, c.retryLine, c.phaseFirstLine, "LoadDllState: LoadGameDlls Success",
                           "FinishLoadState: Enter"}));
    EXPECT_EQ(f.steps->steps, std::vector<std::int32_t>{kHybridDllsLoaded});
    EXPECT_NE(hotupdate::TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"), nullptr);
}

// The metadata case ignores invalidHandle: with an empty failKey the replacement returns an
// invalid handle whatever the flag says.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadDllStateRetries,
    ::testing::Values(
        RetryCase{"MetadataHandleInvalid", "", true, "LoadDllState: LoadAOTDlls Failed: loadAotMetAssemblyHandle无效",
                  "LoadDllState: Retry LoadAOTDlls", "补充元数据"},
        RetryCase{"FramePayloadWithoutAsset", kFrameKey, false,
                  "LoadDllState: LoadFrameDlls Failed: Frame_dll加载结果为null, name : "
                  "Assets/_Project/Res/HotFrame/GameFrame.dll.bytes",
                  "LoadDllState: Retry LoadFrameDlls", "加载Frame程序集"},
        RetryCase{"FrameHandleInvalid", kFrameKey, true,
                  "LoadDllState: LoadFrameDlls Failed: loadHotFrameAssemblyHandle无效 name : "
                  "Assets/_Project/Res/HotFrame/GameFrame.dll.bytes",
                  "LoadDllState: Retry LoadFrameDlls", "加载Frame程序集"},
        RetryCase{"GameHandleInvalid", kGameKey, true,
                  "LoadDllState: LoadGameDlls Failed: loadHotGameAssemblyHandle无效 name : "
                  "Assets/_Project/Res/HotGame/GameMain.dll.bytes",
                  "LoadDllState: Retry LoadGameDlls", "加载Game程序集"},
        RetryCase{"GamePayloadWithoutAsset", kGameKey, false,
                  "LoadDllState: LoadGameDlls Failed: Game_dll加载结果为null, name : "
                  "Assets/_Project/Res/HotGame/GameMain.dll.bytes",
                  "LoadDllState: Retry LoadGameDlls", "加载Game程序集"}),
    [](const auto& info) { return std::string(info.param.name); });

// A load that fails raises inside the phase: the launcher stops in this state, with no retry.
struct StopCase {
    const char* name;
    std::vector<std::string> frame;
    std::vector<std::string> game;
    // Matched as a substring, since the text around it comes from the exception.
    const char* errorHas;    // in the unobserved-task error
    const char* lastLoaded;  // the module-loaded line written before the stop
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class LoadDllStateStops : public LoadDllStateTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LoadDllStateStops, EndsTheTaskAsAnUnobservedErrorAndStaysInTheState) {
    const auto& c = GetParam();
    f.Package({GamePayload(kAotKey), GamePayload(kFrameKey), GamePayload(kGameKey)},
              {{"Assets/_Project/Res/HotGame/Refused.dll.bytes", "not a code module"}});
    // Overrides the fixture's lists, so each case decides which payload stops the run; all good
    // payloads are packaged either way.
    f.settings->HybridHotFrameAssemblies = c.frame;
    f.settings->HybridHotGameAssemblies = c.game;
    f.Start<LoadDllState, FinishLoadState>();
    // The hand-over never comes in these cases, so the wait ends at the error reported for the
    // abandoned task.
    ASSERT_TRUE(f.RunUntil([&] {
        auto errors = f.Errors();
        return std::any_of(errors.begin(), errors.end(),
                           [](const std::string& e) { return e.rfind("Unobserved task exception: ", 0) == 0; });
    })) << ::testing::PrintToString(f.Texts());
    f.Frames(30);  // 3 s: far past a retry pause
    auto errors = OwnErrors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.errorHas), std::string::npos) << errors[0];
    EXPECT_TRUE(f.Has(c.lastLoaded));
    // A returned failure would log "Failed" and then "Retry"; the absence of both shows that the
    // exception bypassed that path.
    for (const char* phase : {"LoadFrameDlls", "LoadGameDlls"}) {
        EXPECT_FALSE(f.Has(std::string("LoadDllState: Retry ") + phase));
        EXPECT_FALSE(f.HasPrefix(std::string("LoadDllState: ") + phase + " Failed"));
    }
    EXPECT_TRUE(f.Is<LoadDllState>());
    EXPECT_TRUE(f.steps->steps.empty());
}

// In the first case GameFrame is loaded before Missing fails, so modules listed earlier stay
// loaded. In the second the content system delivers the bytes, hence the success line, and only
// then does the module runtime reject them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadDllStateStops,
    ::testing::Values(
        StopCase{"SecondFramePayloadUnknown", {"GameFrame", "Missing"}, {"GameMain"},
                 "Assets/_Project/Res/HotFrame/Missing.dll.bytes", "LoadHotFrameAssembly, name 'GameFrame.dll'"},
        StopCase{"GamePayloadRefusedByTheRuntime", {"GameFrame"}, {"Refused"}, "no ELF header",
                 "成功加载Game_dll, name : Assets/_Project/Res/HotGame/Refused.dll.bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
