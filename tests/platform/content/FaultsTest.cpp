#include <filesystem>

#include "RuntimeFixture.h"
#include "platform/content/BundleCache.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;
using namespace content_test;
namespace fs = std::filesystem;

namespace {
class ContentFaultTest : public ContentRuntimeTest {
protected:
    // One remote bundle "big" of 256 KiB, packaged, served and initialised.
    void SetUpBig(std::size_t size = 256 * 1024) {
        set = BuildRemoteSet(dir.Path(), "1", {{"big", size}});
        Install(set);
        Serve();
        Redirect("1");
        InitOrFail();
        big = set.catalog.bundles.at(0);
        path = "/Android/" + big.name;
    }
    Handle<void> Download(double seconds = 20) {
        auto h = ContentSystem::DownloadDependencies({"Loading"});
        Wait(h, seconds);
        return h;
    }
    std::string PartPath() const { return BundleCache::Instance().PartPathOf(big); }
    void WrongHashIsFetchedOnceMoreThenFails(std::size_t size);

    BuildResult set;
    BundleInfo big;
    std::string path;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

// size: a bundle hashed after its download, or one large enough to be hashed while it is written.
void ContentFaultTest::WrongHashIsFetchedOnceMoreThenFails(std::size_t size) {
    SetUpBig(size);
    devserver::Fault corrupt;
    corrupt.corruptOffset = static_cast<std::int64_t>(size) - 1000;
    cdn->SetFault(path, corrupt);
    auto h = Download();
    ASSERT_EQ(h.Status(), OperationStatus::Failed);
    EXPECT_TRUE(Has(h.ErrorMessage(), "bundle '" + big.name + "' has SHA-256")) << h.ErrorMessage();
    EXPECT_EQ(cdn->Requests(path), 2);
    EXPECT_EQ(cdn->RangeHeaders(path), (std::vector<std::string>{"", ""})) << "the second fetch starts from the start";
    EXPECT_TRUE(BundleCache::Instance().List().empty());
    EXPECT_FALSE(fs::exists(PartPath()));
    h.Release();

    corrupt.times = 1;
    cdn->SetFault(path, corrupt);
    auto again = Download();
    EXPECT_EQ(again.Status(), OperationStatus::Succeeded) << again.ErrorMessage();
    EXPECT_EQ(cdn->Requests(path), 4);
    EXPECT_TRUE(BundleCache::Instance().Contains(big));
}

TEST_F(ContentFaultTest, WrongHashIsFetchedOnceMoreThenFailsNamingTheBundle) {
    WrongHashIsFetchedOnceMoreThenFails(256 * 1024);
}

TEST_F(ContentFaultTest, WrongHashOfABundleHashedWhileWrittenIsFetchedOnceMoreThenFails) {
    WrongHashIsFetchedOnceMoreThenFails(5 << 20);
}

TEST_F(ContentFaultTest, HttpErrorsAndBrokenTransfersFailWithTheRequestAndTheReason) {
    SetUpBig();
    struct Case {
        const char* name;
        devserver::Fault fault;
        const char* expect;
    };
    devserver::Fault notFound, serverError, drop, stall;
    notFound.status = 404;
    serverError.status = 503;
    drop.dropAfterBytes = 100 * 1024;
    stall.stallAfterBytes = 1000;
    stall.stallSeconds = 10;
    ContentSystem::SetRequestTimeouts(5, 0.5);
    for (const Case& c : {Case{"404", notFound, "404"}, Case{"503", serverError, "503"}, Case{"drop", drop, ""},
                          Case{"stall", stall, ""}}) {
        BundleCache::Instance().DiscardPart(big);
        cdn->SetFault(path, c.fault);
        auto started = std::chrono::steady_clock::now();
        auto h = Download(8);
        ASSERT_EQ(h.Status(), OperationStatus::Failed) << c.name;
        std::string error = h.ErrorMessage();
        EXPECT_TRUE(Has(error, "download of bundle '" + big.name + "' failed: request for " + server->Url(path) + " failed: "))
            << c.name << ": " << error;
        EXPECT_TRUE(Has(error, c.expect)) << c.name << ": " << error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.name;
        EXPECT_FALSE(BundleCache::Instance().Contains(big)) << c.name;
        h.Release();
    }
    // A file on the CDN that is shorter than the catalog says: refetched once, then refused.
    cdn->ClearFaults();
    BundleCache::Instance().DiscardPart(big);
    std::string bytes = ReadText(set.cdnDir + "/" + big.name);
    WriteText(set.cdnDir + "/" + big.name, bytes.substr(0, bytes.size() - 10));
    auto h = Download();
    ASSERT_EQ(h.Status(), OperationStatus::Failed);
    EXPECT_TRUE(Has(h.ErrorMessage(), "has " + std::to_string(big.size - 10) + " bytes, the catalog says")) << h.ErrorMessage();
    EXPECT_FALSE(fs::exists(PartPath()));
}

TEST_F(ContentFaultTest, OversizedBundleAnswerIsCutOffThenFailsNamingTheBundle) {
    SetUpBig();
    // The CDN's file is the right bundle followed by far more bytes than the catalog allows.
    const std::string bundlePath = set.cdnDir + "/" + big.name;
    const std::string right = ReadText(bundlePath);
    const std::int64_t oversize = 64 << 20;
    WriteText(bundlePath, right + std::string(static_cast<std::size_t>(oversize) - right.size(), 'x'));
    // What the client may still receive after it stopped reading: socket buffers and curl's own.
    const std::int64_t slack = 8 << 20;
    const std::string limitText = "exceeds the limit of " + std::to_string(big.size) + " bytes";

    struct Case {
        const char* name;
        bool chunked;
        std::int64_t part;  // bytes of a partial download before the start
    };
    for (const Case& c : {Case{"announced length", false, 0}, Case{"chunked", true, 0},
                          Case{"resumed part", false, 100 * 1024}, Case{"resumed part, chunked", true, 100 * 1024}}) {
        SCOPED_TRACE(c.name);
        BundleCache::Instance().DiscardPart(big);
        if (c.part > 0) {
            fs::create_directories(fs::path(PartPath()).parent_path());
            WriteText(PartPath(), right.substr(0, static_cast<std::size_t>(c.part)));
        }
        cdn->ClearFaults();
        cdn->ResetStats();
        devserver::Fault fault;
        fault.chunked = c.chunked;
        cdn->SetFault(path, fault);
        auto h = Download();
        ASSERT_EQ(h.Status(), OperationStatus::Failed);
        EXPECT_TRUE(Has(h.ErrorMessage(), "download of bundle '" + big.name + "' failed")) << h.ErrorMessage();
        EXPECT_TRUE(Has(h.ErrorMessage(), limitText)) << h.ErrorMessage();
        // Fetched once more from the start, then refused; nothing of it stays in the cache.
        std::vector<std::string> ranges{c.part > 0 ? "bytes=" + std::to_string(c.part) + "-" : "", ""};
        EXPECT_EQ(cdn->RangeHeaders(path), ranges);
        EXPECT_TRUE(BundleCache::Instance().List().empty());
        EXPECT_FALSE(fs::exists(PartPath()));
        EXPECT_LT(cdn->BytesSent(path), 2 * (big.size + slack)) << "the answers were not cut off";
        h.Release();
    }

    cdn->ClearFaults();
    WriteText(bundlePath, right);
    auto repaired = Download();
    ASSERT_EQ(repaired.Status(), OperationStatus::Succeeded) << repaired.ErrorMessage();
    EXPECT_TRUE(BundleCache::Instance().Contains(big));
}

TEST_F(ContentFaultTest, RestartedDownloadResumesWithARangeAndVerifiesTheWhole) {
    SetUpBig();
    devserver::Fault drop;
    drop.dropAfterBytes = 100 * 1024;
    drop.times = 1;
    cdn->SetFault(path, drop);
    auto first = Download();
    ASSERT_EQ(first.Status(), OperationStatus::Failed);
    first.Release();
    std::int64_t part = BundleCache::Instance().PartSize(big);
    EXPECT_EQ(part, 100 * 1024);

    auto size = ContentSystem::GetDownloadSize({"Loading"});
    EXPECT_EQ(size.Result(), big.size);
    auto second = ContentSystem::DownloadDependencies({"Loading"});
    EXPECT_EQ(second.GetDownloadProgress().downloadedBytes, part) << "the part on disk counts as downloaded";
    Wait(second);
    ASSERT_EQ(second.Status(), OperationStatus::Succeeded) << second.ErrorMessage();
    EXPECT_EQ(cdn->RangeHeaders(path).back(), "bytes=" + std::to_string(part) + "-");
    EXPECT_TRUE(BundleCache::Instance().Contains(big));
    EXPECT_EQ(Sha256::OfFile(BundleCache::Instance().PathOf(big)), big.sha256);
}

TEST_F(ContentFaultTest, ResumeHandlesServersThatIgnoreRangesAndCompleteParts) {
    SetUpBig();
    std::string full = ReadText(set.cdnDir + "/" + big.name);
    // 200 to a range request: the part is replaced, not appended to.
    WriteText(PartPath(), full.substr(0, 5000));
    devserver::Fault ignore;
    ignore.ignoreRange = true;
    cdn->SetFault(path, ignore);
    auto h = Download();
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.ErrorMessage();
    EXPECT_EQ(cdn->RangeHeaders(path).back(), "bytes=5000-");
    h.Release();

    // 416 for a part that already holds every byte: kept, checked, committed without a second request.
    ContentSystem::ResetForTesting();
    ContentSystem::SetRuntimePath(dir / "app/content");
    fs::remove_all(dir / "data/content");
    cdn->ClearFaults();
    Redirect("1");
    InitOrFail();
    fs::create_directories(fs::path(PartPath()).parent_path());
    WriteText(PartPath(), full);
    int before = cdn->Requests(path);
    auto complete = Download();
    ASSERT_EQ(complete.Status(), OperationStatus::Succeeded) << complete.ErrorMessage();
    EXPECT_EQ(cdn->Requests(path), before + 1);
    EXPECT_EQ(cdn->RangeHeaders(path).back(), "bytes=" + std::to_string(full.size()) + "-");
    EXPECT_TRUE(BundleCache::Instance().Contains(big));

    // A complete-sized part with wrong bytes: 416, the check fails, one fetch from the start repairs it.
    ContentSystem::ResetForTesting();
    ContentSystem::SetRuntimePath(dir / "app/content");
    fs::remove_all(dir / "data/content");
    Redirect("1");
    InitOrFail();
    fs::create_directories(fs::path(PartPath()).parent_path());
    std::string wrong = full;
    wrong[10] ^= 1;
    WriteText(PartPath(), wrong);
    auto repaired = Download();
    ASSERT_EQ(repaired.Status(), OperationStatus::Succeeded) << repaired.ErrorMessage();
    EXPECT_EQ(cdn->RangeHeaders(path).back(), "");
}

TEST_F(ContentFaultTest, ConcurrencyLimitBoundsBundleRequestsOnTheServer) {
    std::vector<std::pair<std::string, std::size_t>> groups;
    for (int i = 0; i < 6; ++i) groups.emplace_back("part" + std::to_string(i), 32 * 1024);
    Install(BuildRemoteSet(dir.Path(), "1", groups));
    Serve();
    Redirect("1");
    InitOrFail();
    devserver::Fault slow;
    slow.throttleBytesPerSecond = 200 * 1024;
    cdn->SetGlobalFault(slow);
    for (int limit : {1, 3}) {
        fs::remove_all(dir / "data/content/bundles");
        cdn->ResetStats();
        ContentSystem::SetMaxConcurrentRequests(limit);
        int mostActive = 0;
        auto h = ContentSystem::DownloadDependencies({"Loading"});
        Pump([&] {
            mostActive = std::max(mostActive, ContentSystem::ActiveRequests());
            return h.IsDone();
        });
        ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.ErrorMessage();
        EXPECT_EQ(cdn->TotalRequests(), 6);
        if (limit == 1) {
            EXPECT_EQ(cdn->MaxInFlight(), 1);
            EXPECT_EQ(mostActive, 1);
        } else {
            EXPECT_GT(cdn->MaxInFlight(), 1) << "without a limit of 1 requests overlap, so the check above can fail";
            EXPECT_LE(cdn->MaxInFlight(), 3);
        }
        h.Release();
    }
}

TEST_F(ContentFaultTest, CatalogUpdatesRefuseBadSignaturesHashesAndUnsafeNames) {
    KeyPair ours = GenerateSigningKey(), theirs = GenerateSigningKey();
    Install(BuildRemoteSet(dir.Path(), "1", {{"big", 1000}}, ours.privatePem));
    Serve();
    InitOrFail();
    std::string cdnDir = dir / "out/cdn/Android";

    struct Case {
        const char* name;
        std::function<void()> make;  // writes catalog_main_2.json/.hash into the CDN folder
        const char* expect;
    };
    auto build2 = [&](std::optional<std::string> key) {
        return [&, key] { BuildRemoteSet(dir.Path() + "/v2", "2", {{"big", 2000}}, key); fs::copy(dir / "v2/out/cdn/Android", cdnDir, fs::copy_options::overwrite_existing | fs::copy_options::recursive); };
    };
    auto handMade = [&](const std::string& catalog, bool rightHash) {
        return [&, catalog, rightHash] {
            WriteText(cdnDir + "/catalog_main_2.json", catalog);
            CatalogHashFile h;
            h.sha256 = Sha256::OfBytes(rightHash ? catalog : catalog + "x");
            h.signature = SignBytes(ours.privatePem, catalog);
            WriteText(cdnDir + "/catalog_main_2.hash", h.ToText());
        };
    };
    std::string sha(64, 'a');
    std::string traversal = R"({"format":1,"id":"main","bundles":[{"name":"../../evil","loadPath":"x","size":1,"sha256":")" + sha + R"("}]})";
    std::string good = R"({"format":1,"id":"main","bundles":[]})";
    std::vector<Case> cases = {
        {"signed with another key", build2(theirs.privatePem), "does not verify"},
        {"unsigned", build2(std::nullopt), "is not signed"},
        {"path traversal", handMade(traversal, true), "bundle name '../../evil' is not a safe name"},
        {"hash mismatch", handMade(good, false), "its hash file says"},
        {"truncated", handMade(good.substr(0, 20), true), "is not valid JSON"},
        {"other id", handMade(R"({"format":1,"id":"other"})", true), "has the id 'other'"},
    };
    for (const auto& c : cases) {
        c.make();
        Redirect("2");
        auto check = ContentSystem::CheckForCatalogUpdates();
        ASSERT_EQ(Wait(check).Status(), OperationStatus::Succeeded) << c.name << ": " << check.ErrorMessage();
        ASSERT_EQ(check.Result(), (std::vector<std::string>{"main"})) << c.name;
        auto update = ContentSystem::UpdateCatalogs({"main"}, true);
        ASSERT_EQ(Wait(update).Status(), OperationStatus::Failed) << c.name;
        EXPECT_TRUE(Has(update.ErrorMessage(), c.expect)) << c.name << ": " << update.ErrorMessage();
        EXPECT_EQ(ContentSystem::Catalogs()[0]->version, "1") << c.name;
        EXPECT_FALSE(fs::exists(dir / "data/content/catalogs/main.json")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "data/evil")) << c.name;
    }

    // Missing hash file: the check fails saying which request.
    Redirect("9");
    auto check = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check).Status(), OperationStatus::Failed);
    EXPECT_TRUE(Has(check.ErrorMessage(), "request for " + server->Url("/Android/catalog_main_9.hash") + " failed")) << check.ErrorMessage();
    auto unknown = ContentSystem::UpdateCatalogs({"nope"}, false);
    EXPECT_TRUE(Has(unknown.ErrorMessage(), "no catalog with the id 'nope'"));

    // Hash file and catalog both missing: one failure, reported once, naming the catalog and a request.
    std::vector<std::string> reported;
    ContentSystem::SetFailureHook([&](const OperationHandle& h, std::exception_ptr) { reported.push_back(h.ToString()); });
    auto missing = ContentSystem::UpdateCatalogs({"main"}, false);
    ASSERT_EQ(Wait(missing).Status(), OperationStatus::Failed);
    EXPECT_EQ(missing.ErrorMessage().rfind("updating catalog 'main' failed: request for " + server->Url("/Android/catalog_main_9."), 0), 0u)
        << missing.ErrorMessage();
    Pump([] { return false; }, 0.3);  // the other answer, had it not been cancelled
    EXPECT_EQ(reported, std::vector<std::string>{"UpdateCatalogs 'main' (Failed)"});
    EXPECT_EQ(ContentSystem::Catalogs()[0]->version, "1");
    ContentSystem::SetFailureHook({});

    // Correctly signed: accepted.
    build2(ours.privatePem)();
    Redirect("2");
    auto update = ContentSystem::UpdateCatalogs({"main"}, true);
    ASSERT_EQ(Wait(update).Status(), OperationStatus::Succeeded) << update.ErrorMessage();
    EXPECT_EQ(ContentSystem::Catalogs()[0]->version, "2");
}
