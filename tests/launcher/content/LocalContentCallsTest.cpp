// The table of content calls: results that may be absent, and replacement and restore.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../ContentCallsKit.h"
#include "../LauncherFixture.h"
#include "common/Error.h"
#include "launcher/LocalContentCalls.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Errors.h"

using platform::content::Asset;
using platform::content::ContentSystem;

class LocalContentCallsTest : public launchertest::LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ContentSystem::ResetForTesting();
    }
    void TearDown() override {
        ContentSystem::ResetForTesting();
        LauncherTest::TearDown();
    }
};

TEST_F(LocalContentCallsTest, ResultOfTellsAnAbsentResultFromAFailure) {
    Asset asset;
    asset.name = "GameMain.dll";
    auto with = contentcalls::SucceededWith<Asset>("LoadAsset", asset, "k");
    ASSERT_NE(LocalContentCalls::ResultOf(with), nullptr);
    EXPECT_EQ(LocalContentCalls::ResultOf(with)->name, "GameMain.dll");

    auto without = contentcalls::SucceededWithout<Asset>("LoadAsset", "k");
    EXPECT_EQ(LocalContentCalls::ResultOf(without), nullptr);
    EXPECT_THROW(without.Result(), std::logic_error) << "the handle's own read has no such answer";

    auto failed = contentcalls::FailedWith<Asset>("LoadAsset", common::InvalidDataError("broken"), "k");
    EXPECT_THROW(LocalContentCalls::ResultOf(failed), common::InvalidDataError);

    with.Release();
    EXPECT_THROW(LocalContentCalls::ResultOf(with), platform::content::InvalidHandleError);
    EXPECT_THROW(LocalContentCalls::ResultOf(contentcalls::Invalid<Asset>()), platform::content::InvalidHandleError);
}

TEST_F(LocalContentCallsTest, EntriesForwardToTheContentSystemUntilReplaced) {
    {
        contentcalls::ScopedContentCalls calls;
        calls->LoadAsset = [](const std::string& key) { return contentcalls::SucceededWithout<Asset>("LoadAsset", key); };
        auto replaced = LocalContentCalls::Current().LoadAsset("Assets/A.bytes");
        EXPECT_EQ(replaced.Status(), platform::content::OperationStatus::Succeeded);
        // The real entry stays reachable.
        auto real = LocalContentCalls::Default().LoadAsset("Assets/A.bytes");
        EXPECT_EQ(real.Status(), platform::content::OperationStatus::Failed);
        EXPECT_NE(real.ErrorMessage().find("not initialised"), std::string::npos) << real.ErrorMessage();
        real.Release();
    }
    // Restored at the end of the scope: the uninitialised content system answers again.
    auto restored = LocalContentCalls::Current().LoadAsset("Assets/A.bytes");
    EXPECT_EQ(restored.Status(), platform::content::OperationStatus::Failed);
    restored.Release();
}
