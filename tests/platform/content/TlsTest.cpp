// The content system against the dev server over HTTPS, its certificates made by the test.
#include <filesystem>

#include "RuntimeFixture.h"
#include "platform/content/BundleCache.h"
#include "platform/content/Crypto.h"
#include "support/TestCertificates.h"

using namespace platform::content;
using namespace content_test;
using testsupport::Cert;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Serves a built content set over HTTPS and notes every URL the client asks for. A test publishes
// its build, then calls ServeTls, then RedirectTls, because the redirection reads the address of
// the server that ServeTls started, and only then initialises the content system.
class ContentTlsTest : public ContentRuntimeTest {
protected:
    void TearDown() override {
        // The CA bundle is set through a free function and belongs to no fixture member, so it is
        // cleared here to keep the test CA out of later tests.
        platform::http::SetCaBundle({});
        ContentRuntimeTest::TearDown();
    }

    // Serves <out>/cdn over HTTP and HTTPS with the given certificate; the test CA is the client's bundle.
    void ServeTls(Cert kind) {
        // A call in a loop replaces the server of the round before; cdn points into the server, so
        // it is renewed right after it.
        server = std::make_unique<devserver::DevServer>();
        cdn = &server->Emplace<devserver::Cdn>(dir / "out/cdn");
        server->SetTls(certs.Server(kind).cert, certs.Server(kind).key);
        server->Start();
        platform::http::SetCaBundle(certs.CaFile());
    }

    // The launcher's redirection, onto the HTTPS listener; records where each request went.
    void RedirectTls(const std::string& version) {
        std::string base = server->TlsBaseUrl() + "/Android";
        // The hook keeps copies of base and version, so a test that publishes a new version has to
        // call RedirectTls again.
        ContentSystem::SetRequestHook([this, base, version](platform::http::WebRequest& r) {
            if (auto url = MapRemoteUrl(r.Url(), kPrefix, base, version)) r.SetUrl(*url);
            // Recorded after the mapping and also when no mapping applied, so a request that
            // escaped the redirection shows up in ExpectAllOverTls.
            sent.push_back(r.Url());
        });
    }

    void ExpectAllOverTls() {
        // Without this check the loop below would pass on a run that sent no request.
        EXPECT_FALSE(sent.empty());
        // The closing slash ends the port number: a base with port 4433 would otherwise also match
        // a URL with port 44330.
        for (const auto& url : sent) EXPECT_TRUE(url.starts_with(server->TlsBaseUrl() + "/")) << url;
    }

    testsupport::TestCertificates certs;
    std::vector<std::string> sent;
};

TEST_F(ContentTlsTest, CatalogCheckAndUpdateRunOverTls) {
    Package("1");
    ServeTls(Cert::Valid);
    RedirectTls("1");
    InitOrFail();

    auto check = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check).Status(), OperationStatus::Succeeded) << check.ErrorMessage();
    // The server still offers the installed version, so the check succeeds with an empty list
    // instead of failing.
    EXPECT_TRUE(check.Result().empty());
    check.Release();

    // Rebuilds into the same dir/out, so the running server offers version 2 without a restart.
    BuildSample(dir.Path(), "2", "v2");
    RedirectTls("2");
    auto check2 = ContentSystem::CheckForCatalogUpdates();
    ASSERT_EQ(Wait(check2).Status(), OperationStatus::Succeeded) << check2.ErrorMessage();
    EXPECT_EQ(check2.Result(), (std::vector<std::string>{"main"}));
    auto update = ContentSystem::UpdateCatalogs(check2.Result(), true);
    ASSERT_EQ(Wait(update).Status(), OperationStatus::Succeeded) << update.ErrorMessage();
    EXPECT_EQ(ContentSystem::Catalogs().at(0)->version, "2");

    auto download = ContentSystem::DownloadDependencies({"Loading"});
    ASSERT_EQ(Wait(download).Status(), OperationStatus::Succeeded) << download.ErrorMessage();
    // The remote groups "code" and "ui" carry the label Loading while "boot" carries Local, which
    // makes two cached bundles.
    EXPECT_EQ(BundleCache::Instance().List().size(), 2u);
    ExpectAllOverTls();
}

TEST_F(ContentTlsTest, ADroppedDownloadResumesWithARangeOverANewTlsConnection) {
    BuildResult set = BuildRemoteSet(dir.Path(), "1", {{"big", 256 * 1024}});
    Install(set);
    ServeTls(Cert::Valid);
    RedirectTls("1");
    InitOrFail();
    const BundleInfo big = set.catalog.bundles.at(0);
    const std::string path = "/Android/" + big.name;
    devserver::Fault drop;
    // The connection breaks after 102400 of the 262144 payload bytes, and the fault is used up by
    // one request, so the second download can finish.
    drop.dropAfterBytes = 100 * 1024;
    drop.times = 1;
    cdn->SetFault(path, drop);

    auto first = ContentSystem::DownloadDependencies({"Loading"});
    ASSERT_EQ(Wait(first).Status(), OperationStatus::Failed);
    EXPECT_TRUE(Has(first.ErrorMessage(), "request for " + server->TlsUrl(path) + " failed")) << first.ErrorMessage();
    first.Release();
    // The failed download must leave its received bytes behind as a part; the resumed request is
    // built from this size.
    const std::int64_t part = BundleCache::Instance().PartSize(big);
    EXPECT_EQ(part, 100 * 1024);
    const std::int64_t connectionsBefore = server->TotalConnections();

    auto second = ContentSystem::DownloadDependencies({"Loading"});
    ASSERT_EQ(Wait(second).Status(), OperationStatus::Succeeded) << second.ErrorMessage();
    // The first request carried no Range header, recorded as an empty text; the second asks for
    // "bytes=102400-".
    EXPECT_EQ(cdn->RangeHeaders(path), (std::vector<std::string>{"", "bytes=" + std::to_string(part) + "-"}));
    EXPECT_EQ(server->TotalConnections(), connectionsBefore + 1) << "one new connection for the rest";
    // The hash covers the joined file, so a wrong offset or a repeated piece at the seam would
    // show here.
    EXPECT_EQ(Sha256::OfFile(BundleCache::Instance().PathOf(big)), big.sha256);
    ExpectAllOverTls();
}

TEST_F(ContentTlsTest, RefusedCertificatesFailTheOperationAndLeaveTheCacheEmpty) {
    BuildResult set = BuildRemoteSet(dir.Path(), "1", {{"big", 64 * 1024}});
    Install(set);
    const BundleInfo big = set.catalog.bundles.at(0);
    // Pairs each kind of bad certificate with a fragment that must appear in the errors of both
    // the catalog check and the download.
    struct Case {
        Cert cert;
        const char* reason;
    } cases[] = {
        {Cert::UnknownIssuer, "unable to get local issuer certificate"},
        {Cert::OtherName, "no alternative certificate subject name"},
        {Cert::Expired, "certificate has expired"},
        {Cert::SelfSigned, "self-signed certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each round starts from a reset content system, which is why the runtime path, the server
        // and the hook are all set again below.
        ContentSystem::ResetForTesting();
        ContentSystem::SetRuntimePath(dir / "app/content");
        ServeTls(c.cert);
        RedirectTls("1");
        // Initialisation must succeed even with a bad certificate; the first expected failure is
        // the catalog check.
        InitOrFail();
        // The port is part of the expected text, so the message must speak of this round's server.
        const std::string refused = fmt::format("Certificate of 127.0.0.1:{} refused", server->TlsPort());

        auto check = ContentSystem::CheckForCatalogUpdates();
        ASSERT_EQ(Wait(check).Status(), OperationStatus::Failed);
        EXPECT_TRUE(Has(check.ErrorMessage(), refused)) << check.ErrorMessage();
        EXPECT_TRUE(Has(check.ErrorMessage(), c.reason)) << check.ErrorMessage();
        check.Release();

        auto download = ContentSystem::DownloadDependencies({"Loading"});
        ASSERT_EQ(Wait(download).Status(), OperationStatus::Failed);
        EXPECT_TRUE(Has(download.ErrorMessage(), refused)) << download.ErrorMessage();
        EXPECT_TRUE(Has(download.ErrorMessage(), c.reason)) << download.ErrorMessage();
        download.Release();

        // The handshake comes before any HTTP request, so a refused certificate leaves the request
        // count at zero.
        EXPECT_EQ(cdn->TotalRequests(), 0) << "nothing was asked of a server that was not trusted";
        EXPECT_TRUE(BundleCache::Instance().List().empty());
        EXPECT_FALSE(BundleCache::Instance().Contains(big));
        // Neither a finished bundle nor a partial file may remain, since a later download would
        // resume from a part.
        EXPECT_FALSE(fs::exists(BundleCache::Instance().PartPathOf(big)));
        EXPECT_EQ(BundleCache::Instance().PartSize(big), 0);
    }
}

}  // namespace
