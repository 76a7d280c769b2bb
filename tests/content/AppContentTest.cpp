// The content the build made for the app: the packaged runtime path in <app>/packaged/content, the CDN folder
// <build>/cdn/Android and the packaged version file; read back the way the app reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Scenes.h"
#include "engine/ui/HeadlessRenderer.h"
#include "gantry/FakeSdkManager.h"
#include "platform/content/Bundle.h"
#include "platform/content/Catalog.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Crypto.h"
#include "platform/content/RemoteUrl.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "platform/hotupdate/TypeRegistry.h"
#include "platform/http/WebRequest.h"
#include "support/FrameTest.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace platform::content;
using platform::hotupdate::MetadataMode;
using platform::hotupdate::MetadataResult;
using platform::hotupdate::ModuleLoader;

namespace {

// The build passes these locations in as macros, so the tests read the real build output and not
// fixtures of their own.
const std::string kPackaged = LANTERN_PACKAGED_DIR;
const std::string kRuntime = kPackaged + "/content";
const std::string kCdn = std::string(LANTERN_CDN_DIR) + "/Android";
const std::string kVersion = LANTERN_CONTENT_VERSION;
// Remote bundles have load paths that start with this prefix. The CDN tests rewrite it to the
// local server's address.
const std::string kPrefix = LANTERN_CONTENT_REMOTE_PREFIX;

// Each of these keys serves twice: as the asset key in the catalogs and as the relative path of
// the payload file under the game build's output.
const std::string kAotKey = "Assets/_Project/Res/AOT/lantern.dll.bytes";
const std::string kFrameKey = "Assets/_Project/Res/HotFrame/GameFrame.dll.bytes";
const std::string kGameKey = "Assets/_Project/Res/HotGame/GameMain.dll.bytes";
const std::string kSceneKey = "Assets/_Project/Res/Scenes/Launcher.scene";
const std::vector<std::string> kDownloadLabels = {"Local", "Loading"};

// Binary mode keeps the bytes exactly as they are hashed and signed. A file that cannot be opened
// throws, so a test never goes on to compare an empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// Returns a view, not a copy, so the vector must outlive its use. Passing a temporary is fine
// within one call expression, because the temporary lives until that full expression ends.
std::span<const std::byte> AsBytes(const std::vector<std::uint8_t>& v) {
    return std::as_bytes(std::span<const std::uint8_t>(v));
}

// One content set as the build left it: its catalog, hash file and the folder each kind of bundle is in.
struct BuiltSet {
    std::string name;
    std::string catalogFile;
    std::string hashFile;
    // The expected remote flag of the bundles that hold the three code payloads: local in the
    // packaged set, downloaded in the CDN set.
    bool codeRemote;
};

// Other tests pick these by position, with 0 for the packaged set and 1 for the CDN set, so the
// order matters. The paths use the constants above, which must be defined first because
// initialization follows the order of definition. Only the CDN's file names carry the content
// version.
const BuiltSet kSets[] = {
    {"packaged", kRuntime + "/catalog_main.json", kRuntime + "/catalog_main.hash", false},
    {"cdn", kCdn + "/catalog_main_" + kVersion + ".json", kCdn + "/catalog_main_" + kVersion + ".hash", true},
};

// The folder follows the bundle's own flag and not the set, since one catalog may list both local
// and remote bundles.
std::string BundleFile(const BundleInfo& b) { return (b.remote ? kCdn : kRuntime) + "/" + b.name; }

TEST(AppContentOutput, BothSetsHoldTheCurrentPayloadsUnderTheirKeys) {
    for (const BuiltSet& set : kSets) {
        SCOPED_TRACE(set.name);
        std::string text = ReadText(set.catalogFile);
        Catalog catalog = Catalog::Parse(text, set.catalogFile);
        EXPECT_EQ(catalog.id, "main");
        EXPECT_EQ(catalog.version, kVersion);
        // The hash is taken over the raw text of the file, not over the parsed catalog, so even a
        // change of whitespace would make it differ.
        EXPECT_EQ(CatalogHashFile::Parse(ReadText(set.hashFile), set.hashFile).sha256, Sha256::OfBytes(text));

        for (const std::string& key : {kAotKey, kFrameKey, kGameKey}) {
            SCOPED_TRACE(key);
            const AssetInfo* asset = catalog.FindAsset(key);
            // This has to stop the test, because the asset is dereferenced on the next line.
            ASSERT_NE(asset, nullptr);
            const BundleInfo* bundle = catalog.FindBundle(asset->bundle);
            EXPECT_EQ(bundle->remote, set.codeRemote);
            if (bundle->remote) {
                EXPECT_EQ(bundle->loadPath, kPrefix + "/" + bundle->name);
            }
            std::string file = BundleFile(*bundle);
            ASSERT_TRUE(fs::is_regular_file(file)) << file;
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), bundle->size);
            EXPECT_EQ(Sha256::OfFile(file), bundle->sha256);
            // The bytes of the payloads the game build wrote last: a stale set fails here.
            auto packed = BundleReader(file).Read(key);
            // The checks above tie the bundle file to its catalog entry by size and hash. This one
            // ties the asset inside the bundle to the payload on disk, which a consistent but
            // outdated set would not pass.
            EXPECT_EQ(Sha256::OfBytes({reinterpret_cast<const char*>(packed.data()), packed.size()}),
                      Sha256::OfFile(std::string(LANTERN_GAME_PAYLOADS) + "/" + key))
                << "the bundle holds other bytes than the game build's payload";
        }
        ASSERT_NE(catalog.FindScene(kSceneKey), nullptr);
        // The scene shares a bundle with the game module, so whatever fetches the game code also
        // brings the scene.
        EXPECT_EQ(catalog.FindScene(kSceneKey)->bundle, catalog.FindAsset(kGameKey)->bundle);
        for (const std::string& label : kDownloadLabels) EXPECT_FALSE(catalog.AssetsForKey(label).empty()) << label;
    }
}

TEST(AppContentOutput, PackagedSetFindsItsBundlesLocallyAndOnTheCdn) {
    Catalog packaged = Catalog::Parse(ReadText(kSets[0].catalogFile), kSets[0].catalogFile);
    Catalog cdn = Catalog::Parse(ReadText(kSets[1].catalogFile), kSets[1].catalogFile);

    ContentSettings settings = ContentSettings::Parse(ReadText(kRuntime + "/settings.json"), "settings.json");
    ASSERT_EQ(settings.catalogs.size(), 1u);
    EXPECT_EQ(settings.catalogs[0].file, "catalog_main.json");
    // The address has no version in it, although the CDN's file name does. The redirect used in
    // the runtime tests is given the version and leads to the versioned file.
    EXPECT_EQ(settings.catalogs[0].RemoteHashUrl(), kPrefix + "/catalog_main.hash");

    // LocalResCatalog.json lists exactly the local bundles, at paths inside the runtime path.
    Json local = Json::parse(ReadText(kRuntime + "/LocalResCatalog.json"));
    std::set<std::string> listed, localBundles;
    for (const auto& e : local.at("Entries")) {
        std::string key = e.at("PrimaryKey"), path = e.at("RuntimePath");
        // insert reports false for a key already in the set, which is how a duplicate entry is
        // caught.
        EXPECT_TRUE(listed.insert(key).second) << key << " listed twice";
        ASSERT_NE(packaged.FindBundle(key), nullptr) << key;
        EXPECT_EQ(Sha256::OfFile(kRuntime + "/" + path), packaged.FindBundle(key)->sha256) << path;
    }
    for (const auto& b : packaged.bundles)
        if (!b.remote) localBundles.insert(b.name);
    // Comparing whole sets catches both a local bundle missing from the list and a listed one that
    // is not local. The check after it keeps two empty sets from passing as equal.
    EXPECT_EQ(listed, localBundles);
    EXPECT_FALSE(localBundles.empty());

    // Every bundle of the packaged catalog is on the CDN by the same name and bytes: the remote ones so they
    // can be downloaded, the local ones so the CDN catalog's entries for them can be served from the package.
    for (const auto& b : packaged.bundles) {
        SCOPED_TRACE(b.name);
        const BundleInfo* remote = cdn.FindBundle(b.name);
        ASSERT_NE(remote, nullptr);
        // A bundle that is local in the packaged catalog is still marked remote in the CDN
        // catalog, so only the name and the bytes have to agree.
        EXPECT_TRUE(remote->remote);
        EXPECT_EQ(remote->sha256, b.sha256);
        EXPECT_EQ(Sha256::OfFile(kCdn + "/" + b.name), b.sha256);
    }
}

TEST(AppContentOutput, BothSetsAreSignedWithTheKeyThePackagedSettingsCarry) {
    ContentSettings settings = ContentSettings::Parse(ReadText(kRuntime + "/settings.json"), "settings.json");
    ASSERT_FALSE(settings.catalogPublicKey.empty()) << "the packaged settings carry no catalog public key";
    for (const BuiltSet& set : kSets) {
        SCOPED_TRACE(set.name);
        CatalogHashFile hash = CatalogHashFile::Parse(ReadText(set.hashFile), set.hashFile);
        // The signature is optional in the hash file and is dereferenced below, so its absence
        // must end the test here.
        ASSERT_TRUE(hash.signature.has_value());
        // The signature covers the catalog's exact text, and both sets must verify with the one
        // key from the packaged settings.
        EXPECT_TRUE(VerifySignature(settings.catalogPublicKey, ReadText(set.catalogFile), *hash.signature));
    }
}

TEST(AppContentOutput, VersionFileNamesTheLoopbackServerAndTheContentVersion) {
    std::string text = ReadText(kPackaged + "/resversion.json");
    EXPECT_EQ(ReadText(kPackaged + "/Settings/resversion.json"), text);
    const Json v = Json::parse(text);
    const Json& urls = v.at("urls");
    // contains has to come first: on a const document, operator[] with a missing key is undefined
    // behavior, and the short circuit avoids it.
    for (const char* key : {"BUILD_VERSION", "VMS_URL", "UPGRADE_PATH", "GAME", "PLATFORM", "NOTICE_URL", "onlineVersion"})
        EXPECT_TRUE(v.contains(key) && v[key].is_string() && !v[key].get<std::string>().empty()) << key;
    EXPECT_EQ(v.value("onlineVersion", ""), kVersion);
    // A missing address becomes an empty string, which matches none of the loopback prefixes and
    // so fails as well.
    for (const std::string& url :
         {v.value("VMS_URL", ""), v.value("NOTICE_URL", ""), urls.value("global", ""), urls.value("cdn", "")})
        EXPECT_TRUE(url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("http://[::1]:", 0) == 0 ||
                    url.rfind("http://localhost:", 0) == 0)
            << url;
    // The version service's content address is its cdn + "resources/" + the upgrade path; the file's own cdn
    // address is the same one, so both roads reach the same CDN folder.
    EXPECT_EQ(urls.value("cdn", ""), v.value("VMS_URL", "") + "/resources/" + v.value("UPGRADE_PATH", ""));
}

// The content runtime on the app's own packaged content, and on the CDN through the dev server.
class AppContentRuntime : public testsupport::FrameTest {
protected:
    AppContentRuntime() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        // The test's name and the process id make the folder unique, so tests running in parallel
        // processes do not touch each other's downloaded data.
        data_ = fs::current_path() / "test-data" / "app-content" /
                (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(::getpid()));
        fs::remove_all(data_);
        fs::create_directories(data_);
        engine::App::SetAppDir(LANTERN_APP_DIR);
        engine::App::SetPersistentDataPath(data_.string());
        // The content system is static and shared by the tests in a process, so state from an
        // earlier one is dropped first. The timeouts are set after the reset, the same order that
        // later resets in this fixture follow.
        ContentSystem::ResetForTesting();
        ContentSystem::SetRequestTimeouts(5, 5);
    }
    void TearDown() override {
        // The request hook may hold a pointer to this fixture, so the content system is reset
        // while the fixture and its server still exist.
        ContentSystem::ResetForTesting();
        server_.reset();
        FrameTest::TearDown();
        std::error_code ec;
        // The error_code form reports a failed cleanup without throwing out of the teardown.
        fs::remove_all(data_, ec);
    }

    // Operations move forward as the frame loop ticks on this thread, so blocking without ticking
    // could wait forever. The deadline uses real time from a steady clock, not frame time. On a
    // timeout the failure is recorded and the unfinished handle is returned, so the caller's
    // status check still runs.
    template <class H>
    H& Wait(H& handle, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!handle.IsDone()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << handle.ToString() << " did not finish";
                break;
            }
            engine::FrameLoop::Instance().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return handle;
    }
    // ASSERT macros need a function returning void, and a failure leaves only this helper. The
    // calling test continues with its next statement.
    template <class H>
    void ExpectSucceeded(H& handle) {
        Wait(handle);
        ASSERT_EQ(handle.Status(), OperationStatus::Succeeded) << handle.ToString() << ": " << handle.ErrorMessage();
    }
    // Failure is thrown because a function that returns a value cannot use ASSERT. The bytes are
    // taken out before Release, so the result does not depend on the handle afterwards.
    std::vector<std::uint8_t> Load(const std::string& key) {
        auto h = ContentSystem::LoadAsset(key);
        Wait(h);
        if (h.Status() != OperationStatus::Succeeded) throw std::runtime_error(key + ": " + h.ErrorMessage());
        auto bytes = h.Result().bytes;
        h.Release();
        return bytes;
    }

    // The code-module road: metadata, then the framework module, then the game module, each from the bytes
    // the content system loaded by key; then the game's entry point.
    void LoadGameCodeAndEnter() {
        // Each test runs in a process of its own; run together, the first one has registered it already.
        const bool registered = platform::hotupdate::IsMetadataRegistered("liblantern.so");
        std::string detail;
        // The expected result depends on the registration state read before this call: the first
        // registration in a process gives Ok and a later one gives AlreadyRegistered.
        EXPECT_EQ(platform::hotupdate::RegisterSupplementaryMetadata(AsBytes(Load(kAotKey)), MetadataMode::Superset, &detail),
                  registered ? MetadataResult::AlreadyRegistered : MetadataResult::Ok)
            << detail;
        ASSERT_TRUE(platform::hotupdate::IsMetadataRegistered("liblantern.so"));
        EXPECT_EQ(ModuleLoader::LoadFromBytes(AsBytes(Load(kFrameKey)))->name, "GameFrame");
        auto game = ModuleLoader::LoadFromBytes(AsBytes(Load(kGameKey)));
        EXPECT_EQ(game->name, "GameMain");
        // The source shows that the module came from the bytes handed over and not from a file on
        // disk.
        EXPECT_EQ(game->source, "memory");

        auto type = platform::hotupdate::TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain");
        ASSERT_NE(type, nullptr);
        // Cleared first, so that finding it true below proves the invoked method ran.
        engine::App::SetRunInBackground(false);
        ASSERT_TRUE(type->Invoke("SetInitials"));
        EXPECT_TRUE(engine::App::RunInBackground());  // what the game's SetInitials does
    }

    // The hook notes each URL before rewriting it, so requested_ holds what the content system
    // asked for, while the server counts what arrived. A URL without a mapping goes through
    // unchanged. The base and version are captured by value because the hook outlives this call.
    void Redirect(const std::string& base, const std::string& version) {
        ContentSystem::SetRequestHook([this, base, version](platform::http::WebRequest& r) {
            requested_.push_back(r.Url());
            if (auto url = platform::content::MapRemoteUrl(r.Url(), kPrefix, base, version)) r.SetUrl(*url);
        });
    }

    fs::path data_;
    // Stays null in the test that runs without a network. The CDN tests create the server, and one
    // of them replaces it for each case.
    std::unique_ptr<devserver::DevServer> server_;
    std::vector<std::string> requested_;
};

TEST_F(AppContentRuntime, PackagedContentRunsTheGameWithoutTheNetwork) {
    // This hook only records and does not redirect, so any request at all shows up in the list
    // checked at the end.
    ContentSystem::SetRequestHook([this](platform::http::WebRequest& r) { requested_.push_back(r.Url()); });
    auto init = ContentSystem::Initialize();
    ExpectSucceeded(init);
    EXPECT_EQ(ContentSystem::RuntimePath(), kRuntime);

    LoadGameCodeAndEnter();
    // Comparing with the source file shows that packing and loading left the bytes unchanged.
    EXPECT_EQ(Load("Assets/_Project/Res/Text/Welcome.txt"), ReadBytes(std::string(LANTERN_SOURCE_DIR) + "/content/text/Welcome.txt"));

    // The hand-over's scene: the bundle's scene entry names the builder that GameMain registered.
    FakeSdkManager::CreateInstance();
    auto scene = ContentSystem::LoadScene(kSceneKey);
    ExpectSucceeded(scene);
    engine::FrameLoop::Instance().RunFrames(2);
    EXPECT_NE(engine::ui::HeadlessRenderer::RenderScenes().find("The game is running"), std::string::npos);
    // front() is evaluated only when the expectation fails, and then the list has an element.
    EXPECT_TRUE(requested_.empty()) << requested_.front();
}

TEST_F(AppContentRuntime, CdnContentArrivesThroughTheRedirectedPrefix) {
    // The CDN folder at the path of the packaged version file's content address, on an ephemeral port.
    Json version = Json::parse(ReadText(kPackaged + "/resversion.json"));
    std::string cdnAddress = version["urls"]["cdn"];
    // Cuts the path off the address by searching for the first slash after the scheme. With a
    // seven-character scheme part and a host part of 14, the cut is at index 21 and the mount
    // begins with that slash.
    std::string mount = cdnAddress.substr(cdnAddress.find('/', cdnAddress.find("://") + 3));
    server_ = std::make_unique<devserver::DevServer>();
    // The server owns the Cdn object. The reference is kept to read its request counts later, so
    // the server must stay alive until then.
    auto& cdn = server_->Emplace<devserver::Cdn>(LANTERN_CDN_DIR, mount);
    server_->Start();
    // The address is read after Start, because an ephemeral port is not known before the server is
    // listening.
    Redirect(server_->BaseUrl() + mount + "/Android", version["onlineVersion"]);

    auto init = ContentSystem::Initialize();
    ExpectSucceeded(init);
    auto check = ContentSystem::CheckForCatalogUpdates();
    ExpectSucceeded(check);
    ASSERT_EQ(check.Result(), std::vector<std::string>{"main"});  // the CDN catalog carries the code remotely
    auto update = ContentSystem::UpdateCatalogs(check.Result(), true);
    ExpectSucceeded(update);
    // Released only now, because the update was started from this handle's result.
    check.Release();
    update.Release();

    // The launcher's download labels have something to fetch, and nothing is left once it is fetched.
    auto size = ContentSystem::GetDownloadSize(kDownloadLabels);
    ExpectSucceeded(size);
    // A size above zero first makes the zero after the download meaningful: the bundles were
    // missing and now are not.
    EXPECT_GT(size.Result(), 0);
    auto download = ContentSystem::DownloadDependencies(kDownloadLabels);
    ExpectSucceeded(download);
    EXPECT_EQ(download.GetDownloadProgress().Percent(), 1.0f);
    auto after = ContentSystem::GetDownloadSize(kDownloadLabels);
    ExpectSucceeded(after);
    EXPECT_EQ(after.Result(), 0);

    LoadGameCodeAndEnter();

    Catalog remote = Catalog::Parse(ReadText(kSets[1].catalogFile), kSets[1].catalogFile);
    const std::string code = remote.FindAsset(kGameKey)->bundle;
    // One request in total, although the game module is loaded after the download: the load used
    // the stored bundle and did not fetch it again.
    EXPECT_EQ(cdn.Requests(mount + "/Android/" + code), 1);
    // The hash file may be asked for more than once, as it is what tells whether the catalog
    // changed. The larger catalog itself is fetched a single time.
    EXPECT_GE(cdn.Requests(mount + "/Android/catalog_main_" + kVersion + ".hash"), 1);
    EXPECT_EQ(cdn.Requests(mount + "/Android/catalog_main_" + kVersion + ".json"), 1);
    ASSERT_FALSE(requested_.empty());
    // rfind with position 0 tests for a prefix. Every request was made under the configured
    // prefix, so only the hook led it to the local server.
    for (const auto& url : requested_) EXPECT_EQ(url.rfind(kPrefix + "/", 0), 0u) << url;
}

// A CDN catalog changed after the build (a bundle moved elsewhere), with the hash file's first line fitted to
// the changed bytes, is refused by the packaged settings' key whatever its signature line says.
TEST_F(AppContentRuntime, TamperedCdnCatalogIsRefused) {
    Json version = Json::parse(ReadText(kPackaged + "/resversion.json"));
    const std::string catalogName = "catalog_main_" + kVersion;
    const fs::path original = fs::path(kCdn) / (catalogName + ".json");
    const CatalogHashFile signedHash = CatalogHashFile::Parse(ReadText(kSets[1].hashFile), kSets[1].hashFile);
    ASSERT_TRUE(signedHash.signature.has_value());

    Json tampered = Json::parse(ReadText(original.string()));
    for (auto& b : tampered.at("bundles")) b["loadPath"] = "http://127.0.0.1:9/" + b.at("name").get<std::string>();
    const std::string tamperedText = tampered.dump(1);
    // This signature is valid for the changed text, but under a freshly made key. It shows that a
    // correct signature is not enough unless it belongs to the packaged key.
    const std::string otherSignature = SignBytes(GenerateSigningKey().privatePem, tamperedText);

    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> signature;
        // Part of the expected message. It separates a signature that fails the check from one
        // that is absent, so a case cannot pass for the wrong reason.
        const char* error;
    };
    const Case cases[] = {
        {"changed bytes, the build's signature", tamperedText, signedHash.signature, "does not verify"},
        {"changed bytes, no signature", tamperedText, std::nullopt, "is not signed"},
        {"changed bytes, signed by another key", tamperedText, otherSignature, "does not verify"},
        {"the build's bytes, no signature", ReadText(original.string()), std::nullopt, "is not signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new copy, so the build's output stays untouched and no edit
        // carries over from the case before.
        const fs::path cdnCopy = data_ / "cdn";
        fs::remove_all(cdnCopy);
        fs::copy(LANTERN_CDN_DIR, cdnCopy, fs::copy_options::recursive);
        std::ofstream(cdnCopy / "Android" / (catalogName + ".json"), std::ios::binary | std::ios::trunc) << c.text;
        // The hash is computed from the text being served, so the hash comparison would pass and
        // only the signature can cause the refusal. The temporary streams close at the end of
        // their statements, before the server starts.
        CatalogHashFile hash{Sha256::OfBytes(c.text), c.signature};
        std::ofstream(cdnCopy / "Android" / (catalogName + ".hash"), std::ios::binary | std::ios::trunc) << hash.ToText();

        ContentSystem::ResetForTesting();
        ContentSystem::SetRequestTimeouts(5, 5);
        std::string cdnAddress = version["urls"]["cdn"];
        std::string mount = cdnAddress.substr(cdnAddress.find('/', cdnAddress.find("://") + 3));
        server_ = std::make_unique<devserver::DevServer>();
        server_->Emplace<devserver::Cdn>(cdnCopy.string(), mount);
        server_->Start();
        Redirect(server_->BaseUrl() + mount + "/Android", version["onlineVersion"]);

        auto init = ContentSystem::Initialize();
        ExpectSucceeded(init);
        auto update = ContentSystem::UpdateCatalogs({"main"}, false);
        // Waits without expecting success, since failure is the result under test.
        Wait(update);
        EXPECT_EQ(update.Status(), OperationStatus::Failed);
        EXPECT_NE(update.ErrorMessage().find("catalog 'main'"), std::string::npos) << update.ErrorMessage();
        EXPECT_NE(update.ErrorMessage().find(c.error), std::string::npos) << update.ErrorMessage();
        update.Release();
        init.Release();

        // The refused catalog is not kept: the packaged one stays in use after a restart.
        ContentSystem::ResetForTesting();
        ContentSystem::SetRequestTimeouts(5, 5);
        // The reset also calls for a new hook and new timeouts, so both are set again before the
        // restart.
        Redirect(server_->BaseUrl() + mount + "/Android", version["onlineVersion"]);
        auto again = ContentSystem::Initialize();
        ExpectSucceeded(again);
        auto check = ContentSystem::CheckForCatalogUpdates();
        ExpectSucceeded(check);
        // The update is still offered, so the packaged catalog is the one in use. Had the refused
        // catalog been stored, its hash would match the CDN's and nothing would be reported.
        EXPECT_EQ(check.Result(), std::vector<std::string>{"main"});
        check.Release();
        again.Release();
        // Stops serving the copied folder before the next case deletes and rebuilds it.
        server_.reset();
    }
}

}  // namespace
