// LocalUtility: tapes, cancellation sources, the money format, the path check, the privacy flag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "engine/Preferences.h"
#include "launcher/LocalDefines.h"
#include "launcher/LocalStorage.h"
#include "launcher/LocalUtility.h"

namespace {

using launchertest::LauncherTest;
using Tapes = LocalUtility::LocalTapeUtils;

// Checks the LocalUtility helpers through their visible effects: callbacks, log lines, tokens,
// returned text and stored preferences. Tapes are found by name in a shared registry, so each test
// uses tape names of its own. Tests that need frames, the log or preferences run on the launcher
// fixture, while the money and path tests are plain functions of their input.
class LocalUtilityTest : public LauncherTest {};

TEST_F(LocalUtilityTest, TapeFiresOnceWhenItsCountIsReached) {
    int fired = 0;
    auto tape = Tapes::CreateOrGetTape("Boot", 2);
    tape->OnAllFinished = [&] { ++fired; };
    tape->Resolve("first");
    EXPECT_EQ(fired, 0);
    tape->Resolve();
    EXPECT_EQ(fired, 1);
    // The count goes on to 3, so 2 - 3 = -1 is left, but the callback does not run a second time.
    tape->Resolve("late");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "[Tape-Boot] is Started",
                               "[Tape-Boot] task-first is Finished, Left : 1",
                               "[Tape-Boot] is Finished, Left : 0",
                               "[Tape-Boot] All Finished",
                               "[Tape-Boot] task-late is Finished, Left : -1",
                           }));
}

TEST_F(LocalUtilityTest, TapeWithCountZeroFiresAtItsFirstResolveNotAtCreation) {
    int fired = 0;
    auto tape = Tapes::CreateOrGetTape("Empty", 0);
    tape->OnAllFinished = [&] { ++fired; };
    EXPECT_EQ(fired, 0);
    // The check is made only in Resolve, where the count is 1 and already past 0. A test for
    // equality with the maximum would never fire here.
    tape->Resolve("x");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log.Count("[Tape-Empty] task-x is Finished, Left : -1"), 1);
}

TEST_F(LocalUtilityTest, RegisteredTapeIsReturnedUnchangedAndRemovedTapeStartsAgain) {
    int fired = 0;
    auto tape = Tapes::CreateOrGetTape("Init", 3);
    tape->OnAllFinished = [&] { ++fired; };
    tape->Resolve("a");
    log.Clear();
    // The maximum of 1 is ignored for a name that is registered; the tape keeps its 3, its count
    // and its callback.
    auto again = Tapes::CreateOrGetTape("Init", 1);
    EXPECT_EQ(again, tape);
    EXPECT_EQ(again->MaxCount(), 3);
    EXPECT_EQ(again->Count(), 1);
    EXPECT_TRUE(static_cast<bool>(again->OnAllFinished));
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(Tapes::GetTape("Init"), tape);
    EXPECT_EQ(Tapes::GetTape("Other"), nullptr);

    Tapes::RemoveTape("Init");
    EXPECT_EQ(Tapes::GetTape("Init"), nullptr);
    // The removed tape is reset: it neither fires nor keeps its callback.
    EXPECT_FALSE(tape->IsInited());
    EXPECT_FALSE(static_cast<bool>(tape->OnAllFinished));
    tape->Resolve("b");
    // With the resolve before the removal this is the third, the original maximum, so a tape that
    // had not been reset would fire here.
    tape->Resolve("c");
    EXPECT_EQ(fired, 0);
    Tapes::RemoveTape("Init");  // nothing to remove

    auto fresh = Tapes::CreateOrGetTape("Init", 2);
    // The old tape is still held by this test, so the new one cannot have been given the same
    // address.
    EXPECT_NE(fresh, tape);
    EXPECT_EQ(fresh->Count(), 0);
    EXPECT_TRUE(fresh->IsInited());
}

TEST_F(LocalUtilityTest, CallbackMayRemoveItsOwnTape) {
    auto tape = Tapes::CreateOrGetTape("Self", 1);
    bool ran = false;
    std::string captured = "kept alive by the callback";
    tape->OnAllFinished = [&ran, captured] {
        Tapes::RemoveTape("Self");  // clears OnAllFinished while it runs
        // Reads the capture after the removal. If Resolve ran the stored function in place,
        // clearing OnAllFinished would already have destroyed this string.
        ran = captured == "kept alive by the callback";
    };
    tape->Resolve();
    EXPECT_TRUE(ran);
    EXPECT_EQ(Tapes::GetTape("Self"), nullptr);
}

TEST_F(LocalUtilityTest, ClearResetsButKeepsTheTapeRegistered) {
    auto tape = Tapes::CreateOrGetTape("Kept", 1);
    tape->OnAllFinished = [] { FAIL() << "a cleared tape fired"; };
    tape->Clear();
    tape->Resolve();
    EXPECT_EQ(Tapes::GetTape("Kept"), tape);
    // Clear set the count to 0 and left the tape counting, so the one Resolve makes 1.
    EXPECT_EQ(tape->Count(), 1);
}

TEST(LocalUtilityMoneyTest, ToMoneyFormat) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The unit is chosen from the value before rounding: 999999 is below a million, so it stays
    // with "K" although its two decimals round up to 1,000.00. 1234567 / 1000000 = 1.234567 gives
    // 1.23M.
    const Case cases[] = {
        {0, "0.00"},
        {999, "999.00"},
        {1000, "1.00K"},
        {1500, "1.50K"},
        {999999, "1,000.00K"},  // 999.999 in single precision shows as 1,000.00 with "K"
        {1500000, "1.50M"},
        {2500000000LL, "2.50B"},
        {1000000000000LL, "1.00T"},
        {1000000000000000LL, "1,000.00T"},  // never past "T"
        {1234567, "1.23M"},
        {-1, "-1.00"},
        {-1500, "-1,500.00"},            // negative values are never divided
        {-1500000, "-1,500,000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LocalUtility::NumberUtils::ToMoneyFormat(c.value), c.text);
    }
}

TEST(LocalUtilityPathTest, GetFileUriTakesAnyNonEmptyPathAsItIs) {
    // Filled beforehand so that a failing call has to empty the result and not merely leave it
    // alone.
    std::optional<std::string> result = "stale";
    EXPECT_FALSE(LocalUtility::Path::GetFileUri(std::string(), result));
    EXPECT_FALSE(result);
    result = "stale";
    EXPECT_FALSE(LocalUtility::Path::GetFileUri(std::nullopt, result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(LocalUtility::Path::GetFileUri(std::string("/data/Settings/resversion.json"), result));
    // The path comes back without a scheme in front and without being looked up on disk.
    EXPECT_EQ(result, "/data/Settings/resversion.json");
}

TEST_F(LocalUtilityTest, CtsClearCancelsAtOnceAndDisposesFiveSecondsOfGameTimeLater) {
    auto source = LocalUtility::Cts::Create();
    // Clear empties the handle it is given; this second one keeps the source reachable for the
    // later checks.
    auto keep = source;
    auto token = source->Token();
    LocalUtility::Cts::Clear(source);
    EXPECT_FALSE(source);
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_FALSE(keep->IsDisposed());
    Tick(49);  // 4.9 s at 0.1 s per frame
    EXPECT_FALSE(keep->IsDisposed());
    EXPECT_TRUE(token.IsCancellationRequested());
    // 51 frames make 5.1 s. Testing at exactly 50 would depend on how the frame times add up in
    // floating point.
    Tick(2);
    EXPECT_TRUE(keep->IsDisposed());
    EXPECT_TRUE(token.IsCancellationRequested());  // a disposed source's token stays cancelled

    LocalUtility::Cts::Source none;
    // An empty handle is accepted and stays empty.
    LocalUtility::Cts::Clear(none);
    EXPECT_FALSE(none);

    // Clearing a source that is disposed already swallows the refusal to cancel.
    auto disposed = LocalUtility::Cts::Create();
    disposed->Dispose();
    EXPECT_NO_THROW(LocalUtility::Cts::Clear(disposed));
    EXPECT_FALSE(disposed);
}

TEST_F(LocalUtilityTest, PrivacyFlagIsPrivacyKeyEqualToOne) {
    EXPECT_FALSE(LocalUtility::IsLocalPrivacyAccepted());
    LocalUtility::SetIsLocalPrivacyAccepted(true);
    EXPECT_TRUE(LocalUtility::IsLocalPrivacyAccepted());
    // Drops the values in memory, so the 1 read next must have reached the file.
    engine::Preferences::Reload();
    EXPECT_EQ(engine::Preferences::GetInt(LocalDefines::PrivacyKey), 1);
    LocalUtility::SetIsLocalPrivacyAccepted(false);
    EXPECT_FALSE(LocalUtility::IsLocalPrivacyAccepted());
    engine::Preferences::Reload();
    // The default of -1 tells a stored 0 from a key that is absent: refusing writes 0 and does not
    // remove the key.
    EXPECT_EQ(engine::Preferences::GetInt("PrivacyKey", -1), 0);
    // Any value other than 1 is not consent.
    LocalStorage::Save(LocalDefines::PrivacyKey, 2);
    EXPECT_FALSE(LocalUtility::IsLocalPrivacyAccepted());
}

}  // namespace
