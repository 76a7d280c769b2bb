/*
 * Drives ContentSystem from packaging to loaded assets and scenes, with an in-process server
 * standing in for the CDN. A test packages a sample set, may serve and redirect it, initialises,
 * then starts operations and ticks the frame loop until their handles finish. ContentSystem is
 * global state that the fixture resets around each test, so hooks and the runtime path last for
 * one test at most. BundleOf reads the catalogs loaded at that moment, so its answer changes after
 * an update.
 */
#include <filesystem>

#include "RuntimeFixture.h"
#include "engine/tasks/Task.h"
#include "platform/content/BundleCache.h"
#include "platform/content/Errors.h"
#include "support/LogCapture.h"

using namespace platform::content;
using namespace content_test;
namespace fs = std::filesystem;

namespace {
// The readme and the config live in two different bundles that are downloaded; the welcome text
// lives in a packaged bundle and loads with no server.
const char* kReadme = "Assets/_Project/Res/Text/readme.txt";
const char* kConfig = "Assets/_Project/Res/UI/config.json";
const char* kWelcome = "Assets/_Project/Res/Boot/welcome.txt";
}  // namespace

TEST_F(ContentRuntimeTest, CheckSeesANewVersionAndUpdatePrunesUnreferencedBundles) {
    Package("1");
    Serve();
    // Redirect reads the server's address when it is called, so Serve has to come first; without a
    // server it points at a closed port.
    Redirect("1");
    InitOrFail();
    EXPECT_TRUE(BundleCache::IsReady());

    auto check = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check).Status(), OperationStatus::Succeeded) << check.ErrorMessage();
    EXPECT_TRUE(check.Result().empty());
    check.Release();

    auto first = ContentSystem::DownloadDependencies({"Loading"});
    ASSERT_EQ(Wait(first).Status(), OperationStatus::Succeeded) << first.ErrorMessage();
    first.Release();
    // Taken before the update, because afterwards BundleOf would answer from the new catalog.
    std::string oldUi = BundleOf(kConfig), code = BundleOf(kReadme);
    EXPECT_EQ(BundleCache::Instance().List().size(), 2u);

    BuildSample(dir.Path(), "2", "v2");  // CDN gets version 2; the app keeps version 1 packaged
    // The version becomes part of the catalog file names: a request for catalog_main.hash now goes
    // to catalog_main_2.hash, which is how the check gets to see the new build.
    Redirect("2");
    auto check2 = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check2).Status(), OperationStatus::Succeeded) << check2.ErrorMessage();
    EXPECT_EQ(check2.Result(), (std::vector<std::string>{"main"}));

    auto update = ContentSystem::UpdateCatalogs(check2.Result(), true);
    ASSERT_EQ(Wait(update).Status(), OperationStatus::Succeeded) << update.ErrorMessage();
    EXPECT_FLOAT_EQ(update.PercentComplete(), 1.0f);
    EXPECT_EQ(ContentSystem::Catalogs().at(0)->version, "2");
    std::string newUi = BundleOf(kConfig);
    EXPECT_NE(newUi, oldUi);
    auto cached = BundleCache::Instance().List();
    // Two bundles were cached before the update. The old ui bundle is no longer referenced and is
    // removed, the code bundle has the same name in both versions and stays, and the new ui bundle
    // is not downloaded yet: one entry is left.
    ASSERT_EQ(cached.size(), 1u) << "the old ui bundle stays in the cache";
    // A cache entry begins with the bundle name followed by a slash, so the text before the first
    // slash is compared.
    EXPECT_EQ(cached[0].substr(0, cached[0].find('/')), code);

    auto size = ContentSystem::GetDownloadSize({"Local", "Loading"});
    // No Wait is needed: the size operation is already finished when it is returned.
    ASSERT_EQ(size.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(size.Result(), ContentSystem::Catalogs()[0]->FindBundle(newUi)->size);

    auto check3 = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check3).Status(), OperationStatus::Succeeded);
    EXPECT_TRUE(check3.Result().empty());

    // The next start uses the updated catalog, not the packaged one.
    ContentSystem::ResetForTesting();
    // The reset drops the runtime path, so it is set again. The persistent data folder is left as
    // it was, and the updated catalog is found there.
    ContentSystem::SetRuntimePath(dir / "app/content");
    InitOrFail();
    EXPECT_EQ(ContentSystem::Catalogs().at(0)->version, "2");
}

TEST_F(ContentRuntimeTest, DownloadReportsGrowingBytesThenAssetsAndScenesLoad) {
    Package("1");
    Serve();
    Redirect("1");
    InitOrFail();
    auto size = ContentSystem::GetDownloadSize({"Local", "Loading"});
    // With an empty cache the download size must equal the sum over the remote bundles; packaged
    // ones add nothing.
    std::int64_t remoteBytes = 0;
    for (const auto& b : ContentSystem::Catalogs()[0]->bundles) remoteBytes += b.remote ? b.size : 0;
    ASSERT_EQ(size.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(size.Result(), remoteBytes);

    devserver::Fault slow;
    // Slows the transfer so that it spans many frames; at full speed it could finish before
    // several progress values were seen.
    slow.throttleBytesPerSecond = 8000;
    cdn->SetGlobalFault(slow);
    auto download = ContentSystem::DownloadDependencies({"Local", "Loading"});
    std::vector<DownloadProgress> seen;
    // The predicate samples progress before it asks whether the download is done, so the last
    // sample belongs to the tick on which it finished. A timeout is caught by the status check
    // that follows.
    Pump([&] {
        seen.push_back(download.GetDownloadProgress());
        return download.IsDone();
    });
    ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.ErrorMessage();
    EXPECT_EQ(seen.back().totalBytes, remoteBytes);
    EXPECT_FLOAT_EQ(download.GetDownloadProgress().Percent(), 1.0f);
    int distinct = 0;
    // Starts at 1 because each sample is compared with the one before it. Byte counts may repeat
    // but never fall, and at least three increases must be seen.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].downloadedBytes, seen[i - 1].downloadedBytes);
        distinct += seen[i].downloadedBytes != seen[i - 1].downloadedBytes;
    }
    EXPECT_GT(distinct, 2) << "progress moved in steps while the bytes arrived";
    download.Release();
    auto after = ContentSystem::GetDownloadSize({"Local", "Loading"});
    EXPECT_EQ(after.Result(), 0);
    cdn->ClearFaults();
    // Baseline for the check further down that loading downloaded assets sends no request to the
    // server.
    int requestsBefore = cdn->TotalRequests();

    auto text = ContentSystem::LoadAsset(kReadme);
    ASSERT_EQ(Wait(text).Status(), OperationStatus::Succeeded) << text.ErrorMessage();
    EXPECT_EQ(text.Result().Text(), "hello from the code bundle");
    EXPECT_EQ(text.Result().name, "readme");

    std::vector<std::string> perAsset;
    auto many = ContentSystem::LoadAssets({"Loading", kWelcome}, [&](const Asset& a) { perAsset.push_back(a.key); });
    ASSERT_EQ(Wait(many).Status(), OperationStatus::Succeeded) << many.ErrorMessage();
    std::vector<std::string> keys;
    for (const auto& a : many.Result()) keys.push_back(a.key);
    // Results follow the order of the requested keys: the three assets labelled "Loading" come
    // first, then the welcome text.
    EXPECT_EQ(keys, (std::vector<std::string>{kModuleKey, kReadme, kConfig, kWelcome}));
    // Callbacks may run in a different order from the results, so both lists are sorted before
    // they are compared. This has to come after the check of the result order.
    std::sort(perAsset.begin(), perAsset.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(perAsset, keys);
    EXPECT_EQ(many.Result()[0].bytes.size(), 4096u);
    EXPECT_EQ(many.Result()[0].name, "GameMain.dll");
    EXPECT_EQ(cdn->TotalRequests(), requestsBefore) << "loads come from the cache";

    bool built = false;
    // The lambda holds a reference to the local variable built, so the builder must be
    // unregistered before the test returns.
    engine::Scenes::RegisterBuilder("Game/Launcher", [&](engine::Scene& s) {
        built = true;
        s.CreateObject("GameLauncherRoot");
    });
    auto scene = ContentSystem::LoadScene(kSceneKey, engine::LoadMode::Single, true, 100);
    ASSERT_EQ(Wait(scene).Status(), OperationStatus::Succeeded) << scene.ErrorMessage();
    EXPECT_TRUE(built);
    EXPECT_TRUE(scene.Result().activated);
    EXPECT_NE(engine::Scenes::FindObject("GameLauncherRoot"), nullptr);

    auto unregistered = ContentSystem::LoadScene(kSceneKey);
    // The builder is removed after the load has started but before a frame runs. The load still
    // fails, which shows that the builder is looked up later than the call.
    engine::Scenes::UnregisterBuilder("Game/Launcher");
    ASSERT_EQ(Wait(unregistered).Status(), OperationStatus::Failed);
    EXPECT_NE(unregistered.ErrorMessage().find("'Game/Launcher', which is not registered"), std::string::npos);
}

TEST_F(ContentRuntimeTest, PackagedContentLoadsWithoutTheNetwork) {
    Package("1");
    Redirect("1");  // no server: remote requests go to a closed loopback port
    InitOrFail();
    auto welcome = ContentSystem::LoadAsset(kWelcome);
    ASSERT_EQ(Wait(welcome).Status(), OperationStatus::Succeeded) << welcome.ErrorMessage();
    EXPECT_EQ(welcome.Result().Text(), "welcome");
    engine::Scenes::RegisterBuilder("Game/Launcher", [](engine::Scene&) {});
    auto scene = ContentSystem::LoadScene(kSceneKey, engine::LoadMode::Additive, false, 0);
    ASSERT_EQ(Wait(scene).Status(), OperationStatus::Succeeded) << scene.ErrorMessage();
    // The third argument of LoadScene was false here, so the scene loads without being activated;
    // the download test passes true and sees it activated.
    EXPECT_FALSE(scene.Result().activated);
    EXPECT_EQ(ContentSystem::GetDownloadSize({"Local"}).Result(), 0);
    // The request hook records each address before mapping it, so an empty list means that no
    // request was even attempted.
    EXPECT_TRUE(requested.empty());

    auto remote = ContentSystem::LoadAsset(kReadme);
    ASSERT_EQ(Wait(remote).Status(), OperationStatus::Failed);
    EXPECT_NE(remote.ErrorMessage().find("download of bundle '" + BundleOf(kReadme) + "' failed: request for http://127.0.0.1:1/Android/"),
              std::string::npos)
        << remote.ErrorMessage();

    // A packaged bundle that was tampered with is refused.
    std::string boot = dir / ("app/content/" + BundleOf(kWelcome));
    // The bundle's path was worked out above while the catalogs were still loaded, since BundleOf
    // searches them.
    ContentSystem::ResetForTesting();
    ContentSystem::SetRuntimePath(dir / "app/content");
    std::string bytes = ReadText(boot);
    // Flipping one bit always changes the byte and leaves the file size as it was, so the digest
    // is what must give the change away.
    bytes[bytes.size() / 2] ^= 1;
    WriteText(boot, bytes);
    // Initialisation still succeeds with the altered bundle; the digest mismatch appears when an
    // asset is loaded from it.
    InitOrFail();
    auto tampered = ContentSystem::LoadAsset(kWelcome);
    ASSERT_EQ(Wait(tampered).Status(), OperationStatus::Failed);
    EXPECT_NE(tampered.ErrorMessage().find("has SHA-256"), std::string::npos) << tampered.ErrorMessage();
}

TEST_F(ContentRuntimeTest, HooksSeeRequestsMapLocationsAndReceiveFailures) {
    auto built = Package("1");
    Serve();
    Redirect("1");
    std::vector<std::string> failures;
    ContentSystem::SetFailureHook([&](const OperationHandle& h, std::exception_ptr e) {
        try {
            // Rethrowing is how the text is read out of an exception_ptr.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            failures.push_back(h.ToString() + " | " + ex.what());
        }
    });
    InitOrFail();
    // The location hook serves the code bundle from a local copy; the ui bundle still downloads.
    std::string code = BundleOf(kReadme);
    fs::copy_file(built.cdnDir + "/" + code, dir / "local-copy.bundle");
    std::vector<std::string> locations;
    ContentSystem::SetLocationHook([&](const Location& l) {
        locations.push_back(l.primaryKey + " " + l.internalId);
        return l.primaryKey == code ? "file://" + (dir / "local-copy.bundle") : l.internalId;
    });
    // The code bundle now resolves to a local file and counts as nothing to download, which leaves
    // the size of the ui bundle alone.
    EXPECT_EQ(ContentSystem::GetDownloadSize({"Loading"}).Result(), ContentSystem::Catalogs()[0]->FindBundle(BundleOf(kConfig))->size);
    auto check = ContentSystem::CheckForCatalogUpdates();
    Wait(check);
    auto text = ContentSystem::LoadAsset(kReadme);
    auto config = ContentSystem::LoadAsset(kConfig);
    ASSERT_EQ(Wait(text).Status(), OperationStatus::Succeeded) << text.ErrorMessage();
    ASSERT_EQ(Wait(config).Status(), OperationStatus::Succeeded) << config.ErrorMessage();
    EXPECT_EQ(cdn->Requests("/Android/" + code), 0);
    EXPECT_EQ(cdn->Requests("/Android/" + BundleOf(kConfig)), 1);
    // The location hook is given the placeholder address from the catalog, before any redirection.
    EXPECT_NE(std::find(locations.begin(), locations.end(), code + " " + kPrefix + "/" + code), locations.end());
    // One hash request for the update check, then the ui bundle. Both appear with the placeholder
    // prefix because the fixture's hook notes the address before it replaces it.
    EXPECT_EQ(requested, (std::vector<std::string>{std::string(kPrefix) + "/catalog_main.hash",
                                                   std::string(kPrefix) + "/" + BundleOf(kConfig)}));
    EXPECT_TRUE(failures.empty());

    auto unknown = ContentSystem::LoadAsset("Assets/Nope.txt");
    // An unknown key fails at once, so the status is read without ticking.
    EXPECT_EQ(unknown.Status(), OperationStatus::Failed);
    // Replaces the mapping hook. Packaged bundles go through it as well, so its exception fails
    // the load of the welcome text and reaches the failure hook.
    ContentSystem::SetLocationHook([](const Location&) -> std::string { throw std::out_of_range("key not in LocalResCatalog"); });
    auto throwing = ContentSystem::LoadAsset(kWelcome);
    ASSERT_EQ(Wait(throwing).Status(), OperationStatus::Failed);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "LoadAsset 'Assets/Nope.txt' (Failed) | no asset named 'Assets/Nope.txt' in the catalogs");
    EXPECT_NE(failures[1].find("key not in LocalResCatalog"), std::string::npos);

    // Default hook: one error line on the engine log.
    ContentSystem::SetFailureHook({});
    // The capture has to exist before the load, because the failure is logged during the call
    // itself.
    testsupport::LogCapture log;
    ContentSystem::LoadAsset("Assets/Nope.txt");
    auto lines = log.Texts(engine::LogType::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no asset named 'Assets/Nope.txt'"), std::string::npos);
}

TEST_F(ContentRuntimeTest, HandlesRaiseAfterReleaseAndAreAwaitable) {
    Package("1");
    Serve();
    Redirect("1");
    Handle<void> none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_THROW(none.Status(), InvalidHandleError);

    // Before initialisation an operation is returned already failed instead of the call throwing;
    // asking that handle for its result does throw.
    auto notYet = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(notYet.Status(), OperationStatus::Failed);
    EXPECT_NE(notYet.ErrorMessage().find("not initialised"), std::string::npos);
    EXPECT_THROW(notYet.Result(), ContentError);

    std::string loaded;
    // The lambda is kept in a named variable because its captures live in the closure, not in the
    // coroutine frame. Calling a temporary lambda would leave them dangling after the first
    // suspension.
    auto routine = [&]() -> engine::tasks::Task<> {
        auto init = ContentSystem::Initialize();
        co_await init;
        init.ThrowIfFailed();
        init.Release();
        auto h = ContentSystem::LoadAsset(kReadme);
        auto& done = co_await h;
        loaded = done.Result().Text();
        done.Release();
    };
    auto task = routine();
    Pump([&] { return task.IsDone(); });
    task.GetResult();
    EXPECT_EQ(loaded, "hello from the code bundle");

    auto size = ContentSystem::GetDownloadSize({"Loading"});
    // Copies refer to the same operation: releasing one invalidates the other, and a second
    // release through the copy throws. ToString still works, so a released handle can be logged.
    auto copy = size;
    size.Release();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_THROW(copy.Status(), InvalidHandleError);
    EXPECT_THROW(copy.Error(), InvalidHandleError);
    EXPECT_THROW(copy.Release(), InvalidHandleError);
    EXPECT_NE(copy.ToString().find("[released]"), std::string::npos);

    // Releasing a running download cancels it; an awaiting routine resumes and sees the handle invalid.
    devserver::Fault slow;
    slow.throttleBytesPerSecond = 10000;
    cdn->SetGlobalFault(slow);
    for (int limit : {0, 1}) {  // sent from the main thread, and from a request slot's thread
        ContentSystem::SetMaxConcurrentRequests(limit);
        // Empties the bundle cache so that each round has something to download; the readme load
        // above had already cached the code bundle.
        fs::remove_all(dir / "data/content/bundles");
        auto download = ContentSystem::DownloadDependencies({"Loading"});
        bool resumed = false;
        // The handle is passed by value so that the coroutine frame owns its copy while it is
        // suspended.
        auto waiter = [&](Handle<void> h) -> engine::tasks::Task<> {
            co_await h;
            resumed = true;
            EXPECT_FALSE(h.IsValid());
        };
        auto waiting = waiter(download);
        // Waits for a request to be running, so that the release interrupts a transfer and not an
        // operation that has yet to start.
        ASSERT_TRUE(Pump([&] { return ContentSystem::ActiveRequests() > 0; }, 5));
        download.Release();
        EXPECT_TRUE(Pump([&] { return waiting.IsDone(); }, 5));
        EXPECT_TRUE(Pump([&] { return ContentSystem::ActiveRequests() == 0; }, 5)) << "the cancelled request frees its slot";
        EXPECT_TRUE(resumed);
        waiting.GetResult();
    }
}

TEST_F(ContentRuntimeTest, ALoadOfNoKeysSucceedsEmptyWhileKeysThatNameNothingFail) {
    Package("1");
    InitOrFail();
    int perAsset = 0;
    // An empty key list is a valid request with an empty result, while the key below that matches
    // nothing is an error.
    auto none = ContentSystem::LoadAssets({}, [&](const Asset&) { ++perAsset; });
    ASSERT_EQ(Wait(none).Status(), OperationStatus::Succeeded) << none.ErrorMessage();
    EXPECT_TRUE(none.Result().empty());
    EXPECT_EQ(perAsset, 0);

    auto unknown = ContentSystem::LoadAssets({"Assets/_Project/Res/AOT/missing.dll.bytes"});
    ASSERT_EQ(Wait(unknown).Status(), OperationStatus::Failed);
    EXPECT_NE(unknown.ErrorMessage().find("no asset named Assets/_Project/Res/AOT/missing.dll.bytes"), std::string::npos)
        << unknown.ErrorMessage();
}

TEST_F(ContentRuntimeTest, LoadAssetsCallsBackPerAssetBeforeItEndsAndStopsAtAThrowOrARelease) {
    Package("1");
    Serve();
    Redirect("1");
    std::vector<std::string> failures;
    ContentSystem::SetFailureHook([&](const OperationHandle& h, std::exception_ptr) { failures.push_back(h.ToString()); });
    InitOrFail();
    // Fills the cache first, so the cases below depend on reads and callbacks and not on the
    // network.
    auto download = ContentSystem::DownloadDependencies({"Loading"});
    ASSERT_EQ(Wait(download).Status(), OperationStatus::Succeeded) << download.ErrorMessage();

    // What the per-asset callback does with the n-th asset (1-based): nothing, throw, or release the handle.
    enum class Then { Nothing, Throw, Release };
    struct Case {
        const char* name;
        Then then;
        int at;
        std::size_t calls;
        OperationStatus status;  // None: released
    };
    // The value 0 for "at" never matches, because the count is compared after the current call has
    // been added. Four calls are the three "Loading" assets plus the welcome text.
    for (const Case& c : {Case{"all", Then::Nothing, 0, 4, OperationStatus::Succeeded},
                          Case{"throws at the second", Then::Throw, 2, 2, OperationStatus::Failed},
                          Case{"released at the first", Then::Release, 1, 1, OperationStatus::None}}) {
        SCOPED_TRACE(c.name);
        failures.clear();
        // Declared before the load because the callback reads it. The callbacks must therefore
        // start after LoadAssets has returned and been assigned, or they would see an empty
        // handle.
        Handle<std::vector<Asset>> many;
        std::vector<std::pair<float, bool>> seen;  // percent and done, as each callback saw them
        many = ContentSystem::LoadAssets({"Loading", kWelcome}, [&](const Asset&) {
            seen.emplace_back(many.PercentComplete(), many.IsDone());
            if (static_cast<int>(seen.size()) != c.at) return;
            if (c.then == Then::Throw) throw std::runtime_error("the callback gave up");
            if (c.then == Then::Release) many.Release();
        });
        auto copy = many;
        // Validity is tested first so that a released handle is not asked whether it is done.
        Pump([&] { return !copy.IsValid() || copy.IsDone(); });
        // The predicate is never true, so this ticks for the full 0.2 seconds and gives a late
        // callback the chance to show up in the count.
        Pump([] { return false; }, 0.2);  // reads of the other bundles may still arrive
        ASSERT_EQ(seen.size(), c.calls);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // Progress already includes the asset being reported: the first callback sees 1/4 =
            // 0.25 and the fourth sees 1.0, while the operation is still not done.
            EXPECT_FLOAT_EQ(seen[i].first, static_cast<float>(i + 1) / 4) << i;
            EXPECT_FALSE(seen[i].second) << "done before callback " << i;
        }
        if (c.status == OperationStatus::None) {
            EXPECT_FALSE(copy.IsValid());
            // A release is not a failure and must not reach the failure hook. The loop then moves
            // on, since reading the status of a released handle throws.
            EXPECT_TRUE(failures.empty());
            continue;
        }
        ASSERT_EQ(copy.Status(), c.status) << copy.ErrorMessage();
        if (c.status == OperationStatus::Failed) {
            EXPECT_EQ(copy.ErrorMessage(), "the callback gave up");
            // The exception thrown by the callback is reported once, even if reads of other
            // bundles finish afterwards.
            EXPECT_EQ(failures.size(), 1u);
        } else {
            EXPECT_EQ(copy.Result().size(), 4u);
            EXPECT_TRUE(failures.empty());
        }
    }
}
