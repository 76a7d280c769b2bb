#include <gtest/gtest.h>

#include <filesystem>

#include "TestContent.h"
#include "platform/content/BundleCache.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;
using namespace content_test;
namespace fs = std::filesystem;

namespace {
class BundleCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleCache::Instance().CloseForTesting();
        BundleCache::Instance().SetRoot(dir.Path() + "/cache");
    }
    void TearDown() override { BundleCache::Instance().CloseForTesting(); }

    BundleInfo Bundle(const std::string& name, const std::string& bytes) {
        return BundleInfo{name, "P/" + name, static_cast<std::int64_t>(bytes.size()), Sha256::OfBytes(bytes), true};
    }
    void Stage(const BundleInfo& b, const std::string& bytes) { WriteText(BundleCache::Instance().PartPathOf(b), bytes); }

    ScratchDir dir{"bundle-cache"};
};
}  // namespace

TEST_F(BundleCacheTest, ReadyFlagRisesWhenOpenedAndOpeningRemovesLeftovers) {
    auto& cache = BundleCache::Instance();
    WriteText(dir.Path() + "/cache/bundles/good.bundle/" + std::string(64, 'a'), "kept");
    WriteText(dir.Path() + "/cache/bundles/good.bundle/" + std::string(64, 'a') + ".tmp", "junk");
    WriteText(dir.Path() + "/cache/bundles/.hidden/x", "junk");
    EXPECT_FALSE(BundleCache::IsReady());
    cache.OpenInBackground();
    cache.Open();
    EXPECT_TRUE(BundleCache::IsReady());
    EXPECT_EQ(cache.List(), (std::vector<std::string>{"good.bundle/" + std::string(64, 'a')}));
    EXPECT_FALSE(fs::exists(dir.Path() + "/cache/bundles/.hidden"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/cache/bundles/good.bundle/" + std::string(64, 'a') + ".tmp"));
}

TEST_F(BundleCacheTest, OnlyVerifiedBundlesEnterAndMismatchesDiscardThePart) {
    auto& cache = BundleCache::Instance();
    cache.Open();
    BundleInfo good = Bundle("good.bundle", "payload");
    Stage(good, "payload");
    cache.Commit(good);
    EXPECT_TRUE(cache.Contains(good));
    EXPECT_EQ(ReadText(cache.PathOf(good)), "payload");

    struct Case {
        std::string staged, expect;
    } cases[] = {{"payloa", "has 6 bytes, the catalog says 7"}, {"PAYLOAD", "has SHA-256"}};
    for (const auto& c : cases) {
        BundleInfo b = Bundle("bad.bundle", "payload");
        Stage(b, c.staged);
        try {
            cache.Commit(b);
            ADD_FAILURE() << "commit of a mismatching bundle succeeded";
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find("bundle 'bad.bundle'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        EXPECT_FALSE(cache.Contains(b));
        EXPECT_EQ(cache.PartSize(b), 0);
        EXPECT_FALSE(fs::exists(cache.PartPathOf(b)));
    }
}

TEST_F(BundleCacheTest, UnsafeNamesNeverBecomePaths) {
    BundleInfo b = Bundle("../escape", "x");
    EXPECT_THROW(BundleCache::Instance().PathOf(b), FormatError);
    b.name = "ok.bundle";
    b.sha256 = "../../x";
    EXPECT_THROW(BundleCache::Instance().PartPathOf(b), FormatError);
}

TEST_F(BundleCacheTest, CleaningKeepsOnlyReferencedBundlesByNameAndHash) {
    auto& cache = BundleCache::Instance();
    cache.Open();
    BundleInfo keep = Bundle("a.bundle", "one"), oldVersion = Bundle("a.bundle", "older"), gone = Bundle("b.bundle", "two");
    for (auto* b : {&keep, &oldVersion, &gone}) {
        Stage(*b, b == &keep ? "one" : b == &gone ? "two" : "older");
        cache.Commit(*b);
    }
    BundleInfo partial = Bundle("c.bundle", "three");
    Stage(partial, "th");
    std::vector<std::string> removed = cache.Clean({keep});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {"a.bundle/" + oldVersion.sha256, "b.bundle/" + gone.sha256};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(cache.List(), (std::vector<std::string>{"a.bundle/" + keep.sha256}));
    EXPECT_EQ(cache.PartSize(partial), 0);
    EXPECT_FALSE(fs::exists(dir.Path() + "/cache/bundles/b.bundle"));
}
