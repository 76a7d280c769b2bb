#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

#include "TestContent.h"
#include "platform/content/Bundle.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;
using namespace content_test;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

TEST(ContentBuilder, WritesRuntimePathAndVersionedCdnFolder) {
    ScratchDir dir("builder-layout");
    BuildResult r = BuildSample(dir.Path(), "1.0.3");
    const Catalog& c = r.catalog;
    ASSERT_EQ(c.bundles.size(), 3u);

    std::string runtime = r.runtimeDir, cdn = dir.Path() + "/out/cdn/Android";
    EXPECT_EQ(r.cdnDir, cdn);
    std::string catalogText = ReadText(runtime + "/catalog_main.json");
    EXPECT_EQ(ReadText(cdn + "/catalog_main_1.0.3.json"), catalogText);
    EXPECT_EQ(CatalogHashFile::Parse(ReadText(cdn + "/catalog_main_1.0.3.hash"), "h").sha256, Sha256::OfBytes(catalogText));
    EXPECT_EQ(ReadText(runtime + "/catalog_main.hash"), ReadText(cdn + "/catalog_main_1.0.3.hash"));

    ContentSettings settings = ContentSettings::Parse(ReadText(runtime + "/settings.json"), "settings");
    ASSERT_EQ(settings.catalogs.size(), 1u);
    EXPECT_EQ(settings.catalogs[0].remoteUrl, std::string(kPrefix) + "/catalog_main.json");
    EXPECT_EQ(settings.catalogs[0].RemoteHashUrl(), std::string(kPrefix) + "/catalog_main.hash");
    EXPECT_TRUE(settings.catalogPublicKey.empty());

    Json local = Json::parse(ReadText(runtime + "/LocalResCatalog.json"));
    ASSERT_EQ(local["Entries"].size(), 1u);
    for (const auto& b : c.bundles) {
        std::string file = (b.remote ? cdn : runtime) + "/" + b.name;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_FALSE(fs::exists((b.remote ? runtime : cdn) + "/" + b.name)) << b.name;
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), b.size);
        EXPECT_EQ(Sha256::OfFile(file), b.sha256);
        if (b.remote) {
            EXPECT_EQ(b.loadPath, std::string(kPrefix) + "/" + b.name);
        } else {
            EXPECT_EQ(b.loadPath, "{RuntimePath}/" + b.name);
            EXPECT_EQ(local["Entries"][0]["PrimaryKey"], b.name);
            EXPECT_EQ(local["Entries"][0]["RuntimePath"], b.name);
        }
    }
    // Assets sit in their bundle under their key; labels of group and asset are merged.
    const AssetInfo* module = c.FindAsset(kModuleKey);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->labels, (std::vector<std::string>{"Loading"}));
    EXPECT_EQ(c.FindAsset("Assets/_Project/Res/Text/readme.txt")->labels, (std::vector<std::string>{"Loading", "Docs"}));
    EXPECT_EQ(c.FindAsset("Assets/_Project/Res/UI/config.json")->type, "json");
    BundleReader code(cdn + "/" + module->bundle);
    EXPECT_EQ(code.Read(kModuleKey).size(), 4096u);
    EXPECT_EQ(code.Read(kModuleKey)[0], static_cast<std::uint8_t>((7919u * 1664525u + 1013904223u) >> 24));
    const SceneInfo* scene = c.FindScene(kSceneKey);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->builder, "Game/Launcher");
    BundleReader boot(runtime + "/" + scene->bundle);
    EXPECT_TRUE(boot.Has(kSceneKey));
    EXPECT_EQ(AssetNameOf(kModuleKey), "GameMain.dll");
}

TEST(ContentBuilder, RebuildChangesOnlyTheBundlesWhoseInputChanged) {
    ScratchDir dir("builder-rebuild");
    Catalog v1 = BuildSample(dir.Path(), "1").catalog;
    Catalog same = BuildSample(dir.Path(), "1").catalog;
    EXPECT_EQ(same.ToJson(), v1.ToJson());
    Catalog v2 = BuildSample(dir.Path(), "2", "v2").catalog;
    std::string cdn = dir.Path() + "/out/cdn/Android";
    EXPECT_TRUE(fs::exists(cdn + "/catalog_main_1.json"));
    EXPECT_TRUE(fs::exists(cdn + "/catalog_main_2.json"));
    auto bundleOf = [](const Catalog& c, const char* key) { return c.FindAsset(key)->bundle; };
    EXPECT_EQ(bundleOf(v1, kModuleKey), bundleOf(v2, kModuleKey));
    EXPECT_NE(bundleOf(v1, "Assets/_Project/Res/UI/config.json"), bundleOf(v2, "Assets/_Project/Res/UI/config.json"));
    EXPECT_TRUE(fs::exists(cdn + "/" + bundleOf(v1, "Assets/_Project/Res/UI/config.json")));
}

TEST(ContentBuilder, BadManifestsAreRefusedWithTheReason) {
    ScratchDir dir("builder-bad");
    WriteText(dir / "a.txt", "a");
    struct Case {
        std::string manifest, expect;
    } cases[] = {
        {"{", "is not valid JSON"},
        {R"({"groups":[{"name":"../up","assets":[]}]})", "is not a safe name"},
        {R"({"groups":[{"name":"g","assets":[{"key":"../x","file":"a.txt"}]}]})", "is not a valid key"},
        {R"({"groups":[{"name":"g","assets":[{"key":"k","file":"missing.txt"}]}]})", "is not a readable file"},
        {R"({"groups":[{"name":"g","assets":[{"key":"k","file":"${NOPE}/a.txt"}]}]})", "which no --var sets"},
        {R"({"groups":[{"name":"g","assets":[{"key":"k","file":"a.txt"},{"key":"k","file":"a.txt"}]}]})", "listed twice"},
        {R"({"groups":[{"name":"g","location":"moon"}]})", "neither \"local\" nor \"remote\""},
    };
    for (const auto& c : cases) {
        WriteText(dir / "m.json", c.manifest);
        BuildOptions o{dir / "m.json", dir / "out", "1", kPrefix};
        try {
            BuildContent(o);
            ADD_FAILURE() << c.manifest;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
    WriteText(dir / "m.json", R"({"groups":[]})");
    EXPECT_THROW(BuildContent(BuildOptions{dir / "m.json", dir / "out", "../1", kPrefix}), FormatError);
    EXPECT_THROW(BuildContent(BuildOptions{dir / "m.json", dir / "out", "1", ""}), FormatError);
}

namespace {
int RunTool(const std::string& args) {
    int status = std::system((std::string(LANTERN_CONTENT_TOOL) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(ContentTool, KeygenAndSignedBuildProduceAVerifiableCatalog) {
    ScratchDir dir("tool");
    std::string manifest = WriteSampleManifest(dir.Path());
    ASSERT_EQ(RunTool("keygen --out " + dir / "signing"), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "signing.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(RunTool("keygen --out " + dir / "signing"), 0) << "keygen must not overwrite a key";

    ASSERT_EQ(RunTool("build --manifest " + manifest + " --out " + dir / "out" + " --version 5 --remote-prefix " + kPrefix +
                  " --var BUILD=" + dir / "src/build" + " --sign " + dir / "signing.key"),
              0);
    std::string publicKey = ReadText(dir / "signing.pub");
    publicKey.pop_back();
    ContentSettings settings = ContentSettings::Parse(ReadText(dir / "out/runtime/settings.json"), "settings");
    EXPECT_EQ(settings.catalogPublicKey, publicKey);
    std::string catalog = ReadText(dir / "out/cdn/Android/catalog_main_5.json");
    CatalogHashFile hash = CatalogHashFile::Parse(ReadText(dir / "out/cdn/Android/catalog_main_5.hash"), "h");
    ASSERT_TRUE(hash.signature);
    EXPECT_TRUE(VerifySignature(publicKey, catalog, *hash.signature));
    EXPECT_FALSE(VerifySignature(publicKey, catalog + " ", *hash.signature));

    EXPECT_NE(RunTool("build --manifest " + manifest + " --out " + dir / "out2" + " --version 5 --remote-prefix " + kPrefix), 0)
        << "a manifest variable that is not set fails the build";
    EXPECT_NE(RunTool("build --out x"), 0);
    EXPECT_FALSE(fs::exists(dir / "out2/runtime/catalog_main.json"));
}
