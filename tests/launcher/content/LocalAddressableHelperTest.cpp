// The content redirection: URL rewrites, the packaged-bundle lookup and the failure line, called as the
// content system calls them, and once through the real content system.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../LauncherFixture.h"
#include "common/Error.h"
#include "engine/App.h"
#include "launcher/LocalAddressableHelper.h"
#include "launcher/LocalResCatalog.h"
#include "platform/content/ContentSystem.h"
#include "platform/http/WebRequest.h"

using platform::content::ContentSystem;
using platform::content::Location;
using platform::http::WebRequest;

namespace {
const std::string P = "http://content.placeholder.invalid/lantern";
const std::string C = "http://127.0.0.1:9/resources/release";
}  // namespace

class LocalAddressableHelperTest : public launchertest::LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ContentSystem::ResetForTesting();
        LocalAddressableHelper::ResetForTesting();
        engine::App::SetPlatform(engine::RuntimePlatform::Android);
    }
    void TearDown() override {
        LocalAddressableHelper::ResetForTesting();
        ContentSystem::ResetForTesting();
        LauncherTest::TearDown();
    }

    // What the request hook makes of url.
    static std::string Edit(const std::string& url) {
        WebRequest request = WebRequest::Get(url);
        LocalAddressableHelper::EditWebRequestURL(request);
        return request.Url();
    }
    static std::string Transform(const std::string& primaryKey, const std::string& internalId) {
        return LocalAddressableHelper::InternalIdTransformFunc(Location{primaryKey, internalId});
    }
    static const std::optional<std::string>& Url() { return LocalAddressableHelper::s_Url; }
};

TEST_F(LocalAddressableHelperTest, SetRemoteConfigLogsTheAddressAndPicksThePlatformFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> uri;
        std::optional<std::string> version;
        engine::RuntimePlatform platform;
        std::string firstLine, base;
    };
    const std::vector<Case> cases = {
        {"android", C, "1.0.0", engine::RuntimePlatform::Android,
         "SetRemoteConfig: CDN_URL = " + C + "  version = 1.0.0", C + "/Android"},
        {"linux counts as not an iPhone", C, "2", engine::RuntimePlatform::LinuxPlayer,
         "SetRemoteConfig: CDN_URL = " + C + "  version = 2", C + "/Android"},
        {"iPhone", C, "1.0.0", engine::RuntimePlatform::IPhonePlayer,
         "SetRemoteConfig: CDN_URL = " + C + "  version = 1.0.0", C + "/iOS"},
        {"no uri, no version", std::nullopt, std::nullopt, engine::RuntimePlatform::Android,
         "SetRemoteConfig: CDN_URL =   version = ", "/Android"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        engine::App::SetPlatform(c.platform);
        LocalAddressableHelper::SetRemoteConfig(c.uri, c.version);
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{c.firstLine, "SetRemoteConfig: platformUri = " + c.base}));
        EXPECT_EQ(Url(), c.base);
        EXPECT_EQ(LocalAddressableHelper::GetOnlineVersion(), c.version);
    }
}

TEST_F(LocalAddressableHelperTest, RequestHookRewritesOnlyPlaceholderUrls) {
    struct Case {
        const char* name;
        std::optional<std::string> defaultUrl;
        std::optional<std::string> uri;
        std::optional<std::string> version;
        std::string url, expected;
        bool rewrittenLine;  // "addressable res_url = " written
    };
    const std::string A = C + "/Android";
    const std::vector<Case> cases = {
        {"catalog hash gets the version", P, C, "1.0.0", P + "/catalog_main.hash", A + "/catalog_main_1.0.0.hash", true},
        {"catalog json gets the version", P, C, "1.0.0", P + "/catalog_main.json", A + "/catalog_main_1.0.0.json", true},
        {"bundle keeps its name", P, C, "1.0.0", P + "/ui_assets.bundle", A + "/ui_assets.bundle", true},
        {"dotted version goes before the last dot", P, C, "1.2.3", P + "/catalog_main.json",
         A + "/catalog_main_1.2.3.json", true},
        {"empty version keeps the name", P, C, "", P + "/catalog_main.hash", A + "/catalog_main.hash", true},
        {"no version keeps the name", P, C, std::nullopt, P + "/catalog_main.hash", A + "/catalog_main.hash", true},
        {"query after .json gets no version", P, C, "7", P + "/catalog_main.json?x=1", A + "/catalog_main.json?x=1",
         true},
        {"every occurrence", P, C, "7", P + "/a/" + P + "/b.bundle", A + "/a/" + A + "/b.bundle", true},
        {"prefix only mid-URL", P, C, "7", "http://other.test/get?u=" + P + "/catalog_main.json",
         "http://other.test/get?u=" + P + "/catalog_main.json", true},
        {"other address", P, C, "7", "http://other.test/catalog_main.json", "http://other.test/catalog_main.json",
         true},
        // The base itself begins with the prefix: a URL already on the base is left alone.
        {"already rewritten", P, P + "/mirror", "7", P + "/mirror/Android/catalog_main.json",
         P + "/mirror/Android/catalog_main.json", false},
        {"no uri: base is the folder alone", P, std::nullopt, "7", P + "/x.bundle", "/Android/x.bundle", true},
        {"empty placeholder prefix", std::string(), C, "7", P + "/catalog_main.json", P + "/catalog_main.json", false},
        {"no placeholder prefix", std::nullopt, C, "7", P + "/catalog_main.json", P + "/catalog_main.json", false},
        // A base that contains the prefix is put in whole, not rewritten again.
        {"base containing the prefix", P, P + "/cdn", "7", P + "/catalog_main.json", P + "/cdn/Android/catalog_main_7.json",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalAddressableHelper::ResetForTesting();
        LocalAddressableHelper::Default_Url = c.defaultUrl;
        LocalAddressableHelper::SetRemoteConfig(c.uri, c.version);
        log.Clear();
        EXPECT_EQ(Edit(c.url), c.expected);
        std::vector<std::string> lines = {"EditWebRequestURL: addressable request url = " + c.url +
                                          ", s_Url = " + Url().value_or("")};
        if (c.rewrittenLine) lines.push_back("addressable res_url = " + c.expected);
        EXPECT_EQ(log.Texts(), lines);
    }
}

TEST_F(LocalAddressableHelperTest, RequestHookWithoutRemoteConfigChangesNothing) {
    LocalAddressableHelper::Default_Url = P;
    EXPECT_EQ(Edit(P + "/catalog_main.hash"), P + "/catalog_main.hash");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"EditWebRequestURL: addressable request url = " + P +
                                                     "/catalog_main.hash, s_Url = "}));
}

TEST_F(LocalAddressableHelperTest, LocationHookServesListedBundlesFromThePackage) {
    ContentSystem::SetRuntimePath("/app/content");
    EXPECT_EQ(Transform("a.bundle", P + "/a.bundle"), P + "/a.bundle") << "no catalog set";

    auto catalog = std::make_shared<LocalResCatalog>(LocalResCatalog::FromJson(
        R"({"Entries": [{"PrimaryKey": "a.bundle", "RuntimePath": "a.bundle"},
                        {"PrimaryKey": "b.bundle", "RuntimePath": "sub/b.bundle", "Extra": 1}], "Other": true})"));
    catalog->AddBundleEntry("early.bundle", "early.bundle");
    LocalAddressableHelper::SetLocalResourceCatalog(catalog);
    EXPECT_EQ(Transform("a.bundle", P + "/a.bundle"), "/app/content/a.bundle");
    EXPECT_EQ(Transform("b.bundle", "{RuntimePath}/b.bundle"), "/app/content/sub/b.bundle");
    EXPECT_EQ(Transform("early.bundle", P + "/early.bundle"), "/app/content/early.bundle") << "added before the first lookup";
    EXPECT_EQ(Transform("A.bundle", P + "/A.bundle"), P + "/A.bundle") << "keys are case-sensitive";
    EXPECT_EQ(Transform("c.bundle", P + "/c.bundle"), P + "/c.bundle") << "unlisted";

    catalog->AddBundleEntry("late.bundle", "late.bundle");
    EXPECT_EQ(Transform("late.bundle", P + "/late.bundle"), P + "/late.bundle") << "added after the first lookup";
    LocalResCatalog::BundleEntry entry;
    EXPECT_FALSE(catalog->TryGetValue("late.bundle", entry));
}

TEST_F(LocalAddressableHelperTest, BadPrimaryKeysFailEveryLookupUntilMended) {
    struct Case {
        const char* name;
        std::string json;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"duplicate", R"({"Entries": [{"PrimaryKey": "a", "RuntimePath": "1"}, {"PrimaryKey": "a", "RuntimePath": "2"}]})",
         "InvalidOperationError"},
        {"missing", R"({"Entries": [{"PrimaryKey": "a", "RuntimePath": "1"}, {"RuntimePath": "2"}]})",
         "ArgumentMissingError"},
        {"null", R"({"Entries": [{"PrimaryKey": null, "RuntimePath": "2"}]})", "ArgumentMissingError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto catalog = std::make_shared<LocalResCatalog>(LocalResCatalog::FromJson(c.json));
        LocalAddressableHelper::SetLocalResourceCatalog(catalog);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                Transform("a", "id");
                ADD_FAILURE() << "lookup " << attempt << " did not fail";
            } catch (const common::Error& e) {
                EXPECT_EQ(e.Kind(), c.kind);
            }
        }
        // Mended entries: the next lookup builds the table anew.
        catalog->Entries = {{"a", "fixed"}};
        ContentSystem::SetRuntimePath("/rt");
        EXPECT_EQ(Transform("a", "id"), "/rt/fixed");
    }
}

TEST_F(LocalAddressableHelperTest, CatalogFileShapes) {
    struct Case {
        const char* name;
        std::string json;
        std::size_t entries;  // npos: InvalidDataError
    };
    constexpr auto bad = std::string::npos;
    const std::vector<Case> cases = {
        {"entries", R"({"Entries": [{"PrimaryKey": "a", "RuntimePath": "a"}]})", 1},
        {"no Entries", R"({"Other": []})", 0},
        {"null Entries", R"({"Entries": null})", 0},
        {"empty object", "{}", 0},
        {"entry without RuntimePath", R"({"Entries": [{"PrimaryKey": "a"}]})", 1},
        {"not JSON", "Entries: a", bad},
        {"array", "[]", bad},
        {"Entries not an array", R"({"Entries": {"PrimaryKey": "a"}})", bad},
        {"entry not an object", R"({"Entries": ["a"]})", bad},
        {"PrimaryKey not a text", R"({"Entries": [{"PrimaryKey": 3}]})", bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.entries == bad) {
            EXPECT_THROW(LocalResCatalog::FromJson(c.json), common::InvalidDataError);
        } else {
            EXPECT_EQ(LocalResCatalog::FromJson(c.json).Entries.size(), c.entries);
        }
    }
}

TEST_F(LocalAddressableHelperTest, InstalledHooksReachTheContentSystem) {
    // Before SetRemoteConfig the content system reports failures itself.
    auto before = ContentSystem::LoadAsset("Assets/None.bytes");
    ASSERT_TRUE(before.IsDone());
    EXPECT_FALSE(log.HasPrefix("Addressabls exception"));
    before.Release();

    LocalAddressableHelper::SetRemoteConfig(C, "1");
    log.Clear();
    auto failed = ContentSystem::LoadAsset("Assets/None.bytes");
    ASSERT_TRUE(failed.IsDone());
    const auto errors = log.Texts(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Addressabls exception, handle:" + failed.ToString() +
                             ", exception:" + common::FullText(failed.Error()));
    failed.Release();
}
