// LocalStorage: what reaches the preference store's file, and what the cache answers.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "engine/Preferences.h"
#include "common/Error.h"
#include "launcher/LocalStorage.h"

namespace {

using launchertest::LauncherTest;

class LocalStorageTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        LocalStorage::ClearCache();
    }
    // Inode of the store file (each save renames a new file over it); 0 when there is none.
    static ino_t StoreInode() {
        struct stat st {};
        return ::stat(engine::Preferences::StorePath().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // What a new process would read from the file.
    template <class F>
    static auto FromDisk(F read) {
        engine::Preferences::Reload();
        return read();
    }
};

TEST_F(LocalStorageTest, SaveWritesAndFlushesOnlyWhenTheCachedValueChanges) {
    ASSERT_EQ(StoreInode(), 0u);
    LocalStorage::Save("PrivacyKey", 1);
    ino_t first = StoreInode();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(FromDisk([] { return engine::Preferences::GetInt("PrivacyKey"); }), 1);

    // The same value again touches neither the store nor the disk: a value put into the store behind
    // LocalStorage's back stays there.
    engine::Preferences::SetInt("PrivacyKey", 5);
    LocalStorage::Save("PrivacyKey", 1);
    EXPECT_EQ(engine::Preferences::GetInt("PrivacyKey"), 5);
    EXPECT_EQ(StoreInode(), first);
    EXPECT_EQ(LocalStorage::LoadInt("PrivacyKey", 0), 1);  // from the cache

    LocalStorage::Save("PrivacyKey", 2);
    EXPECT_NE(StoreInode(), first);
    EXPECT_EQ(FromDisk([] { return engine::Preferences::GetInt("PrivacyKey"); }), 2);

    LocalStorage::Save("Volume", 0.5f);
    LocalStorage::Save("Name", "lantern");
    EXPECT_EQ(FromDisk([] { return engine::Preferences::GetFloat("Volume"); }), 0.5f);
    EXPECT_EQ(engine::Preferences::GetString("Name"), "lantern");
    EXPECT_EQ(engine::Preferences::TypeOf("Volume"), engine::Preferences::Type::Float);
}

TEST_F(LocalStorageTest, LoadsCacheOnlyValuesOtherThanTheDefault) {
    // A fresh install: 0, nothing cached, so the store is read again each time.
    EXPECT_EQ(LocalStorage::LoadInt("PrivacyKey", 0), 0);
    engine::Preferences::SetInt("PrivacyKey", 1);
    EXPECT_EQ(LocalStorage::LoadInt("PrivacyKey", 0), 1);
    engine::Preferences::SetInt("PrivacyKey", 0);
    EXPECT_EQ(LocalStorage::LoadInt("PrivacyKey", 0), 1);  // cached now

    engine::Preferences::SetInt("Seven", 7);
    EXPECT_EQ(LocalStorage::LoadInt("Seven", 7), 7);  // equals the default: not cached
    engine::Preferences::SetInt("Seven", 8);
    EXPECT_EQ(LocalStorage::LoadInt("Seven", 7), 8);  // read again, differs: cached
    engine::Preferences::SetInt("Seven", 9);
    EXPECT_EQ(LocalStorage::LoadInt("Seven", 100), 8);  // whatever default is asked with

    engine::Preferences::SetFloat("F", 0.25f);
    EXPECT_EQ(LocalStorage::LoadFloat("F", 0), 0.25f);
    engine::Preferences::SetString("S", "x");
    EXPECT_EQ(LocalStorage::LoadStr("S"), "x");
    engine::Preferences::SetString("S", "y");
    EXPECT_EQ(LocalStorage::LoadStr("S"), "x");
    EXPECT_EQ(LocalStorage::LoadStr("Missing", "fallback"), "fallback");
}

TEST_F(LocalStorageTest, TypedLoadsOfAKeyCachedWithAnotherTypeAreRefused) {
    LocalStorage::Save("Count", 3);
    LocalStorage::Save("Ratio", 0.5f);
    LocalStorage::Save("Text", "t");
    EXPECT_THROW(LocalStorage::LoadFloat("Count"), common::InvalidOperationError);
    EXPECT_THROW(LocalStorage::LoadInt("Ratio"), common::InvalidOperationError);
    EXPECT_THROW(LocalStorage::LoadInt("Text"), common::InvalidOperationError);
    EXPECT_EQ(LocalStorage::LoadInt("Count"), 3);  // unchanged by the refusals
    // LoadStr gives any cached value's text.
    EXPECT_EQ(LocalStorage::LoadStr("Count"), "3");
    EXPECT_EQ(LocalStorage::LoadStr("Ratio"), "0.5");
    // A save of another type replaces the cached value and its type.
    LocalStorage::Save("Count", "three");
    EXPECT_EQ(LocalStorage::LoadStr("Count"), "three");
    EXPECT_EQ(engine::Preferences::GetString("Count"), "three");
}

TEST_F(LocalStorageTest, RemoveKeyDropsCacheAndStoreWithoutFlushing) {
    LocalStorage::Save("PrivacyKey", 1);
    ino_t saved = StoreInode();
    LocalStorage::RemoveKey("PrivacyKey");
    EXPECT_FALSE(engine::Preferences::HasKey("PrivacyKey"));
    EXPECT_EQ(LocalStorage::LoadInt("PrivacyKey", 0), 0);
    EXPECT_EQ(StoreInode(), saved);  // not flushed: the file still has the key
    EXPECT_EQ(FromDisk([] { return engine::Preferences::GetInt("PrivacyKey"); }), 1);

    LocalStorage::RemoveKey("PrivacyKey");
    engine::Preferences::Save();
    EXPECT_EQ(FromDisk([] { return engine::Preferences::HasKey("PrivacyKey"); }), false);
    LocalStorage::RemoveKey("NeverThere");  // nothing to remove
}

}  // namespace
