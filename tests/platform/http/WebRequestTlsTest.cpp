#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "HttpTestUtil.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "platform/http/WebRequest.h"
#include "support/FrameTest.h"
#include "support/TestCertificates.h"

using namespace platform::http;
using httptest::PatternBytes;
using httptest::TickUntilDone;
using testsupport::Cert;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Accepts TCP connections on 127.0.0.1 and reads what arrives (a client's TLS hello) but never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0)
            throw std::runtime_error("SilentListener: cannot listen");
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~SilentListener() {
        stop_ = true;
        thread_.join();
        for (int c : clients_) close(c);
        close(fd_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }
    std::int64_t BytesRead() const { return bytesRead_.load(); }

private:
    void Run() {
        while (!stop_) {
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int c = accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    clients_.push_back(c);
                    ++accepted_;
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) bytesRead_ += n;
            }
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<std::int64_t> bytesRead_{0};
    std::vector<int> clients_;  // listener thread only
    std::thread thread_;
};

class WebRequestTlsTest : public testsupport::FrameTest {
protected:
    WebRequestTlsTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        httptest::WriteFile(tmp.Path() / "cdn" / "small.bin", small);
    }
    void TearDown() override {
        SetCaBundle({});
        server.reset();
        FrameTest::TearDown();
    }

    // A dev server over HTTP and HTTPS, the latter with the given certificate.
    void Serve(Cert kind) {
        server = std::make_unique<devserver::DevServer>();
        cdn = &server->Emplace<devserver::Cdn>(tmp.Path() / "cdn");
        server->SetTls(certs.Server(kind).cert, certs.Server(kind).key);
        server->Start();
    }

    httptest::TempDir tmp;
    testsupport::TestCertificates certs;
    const std::string small = PatternBytes(100 * 1024, 7);
    std::unique_ptr<devserver::DevServer> server;
    devserver::Cdn* cdn = nullptr;
};

TEST_F(WebRequestTlsTest, OnlyAChainToTheConfiguredCaForTheRightNameIsAccepted) {
    const std::string missingCa = (tmp.Path() / "no-such-ca.pem").string();
    enum Scheme { Tls, PlainToTlsPort, TlsToPlainPort };
    struct Case {
        const char* name;
        Cert cert;
        std::string ca;  // "" : the system's store
        Scheme scheme;
        const char* host;
        bool accepted;
        std::vector<std::string> errorParts;
    } cases[] = {
        {"valid chain", Cert::Valid, certs.CaFile(), Tls, "127.0.0.1", true, {}},
        {"valid chain by host name", Cert::Valid, certs.CaFile(), Tls, "localhost", true, {}},
        {"unknown issuer", Cert::UnknownIssuer, certs.CaFile(), Tls, "127.0.0.1", false,
         {"Certificate of 127.0.0.1:{port} refused", "unable to get local issuer certificate"}},
        {"test CA not in the system's store", Cert::Valid, "", Tls, "127.0.0.1", false,
         {"Certificate of 127.0.0.1:{port} refused", "unable to get local issuer certificate"}},
        {"certificate for another name", Cert::OtherName, certs.CaFile(), Tls, "127.0.0.1", false,
         {"Certificate of 127.0.0.1:{port} refused", "no alternative certificate subject name", "'127.0.0.1'"}},
        {"expired", Cert::Expired, certs.CaFile(), Tls, "127.0.0.1", false,
         {"Certificate of 127.0.0.1:{port} refused", "certificate has expired"}},
        {"self-signed leaf", Cert::SelfSigned, certs.CaFile(), Tls, "127.0.0.1", false,
         {"Certificate of 127.0.0.1:{port} refused", "self-signed certificate"}},
        {"CA file missing", Cert::Valid, missingCa, Tls, "127.0.0.1", false,
         {"TLS connection to 127.0.0.1:{port} failed", missingCa}},
        {"plain HTTP to the TLS port", Cert::Valid, certs.CaFile(), PlainToTlsPort, "127.0.0.1", false, {}},
        {"TLS to the plain HTTP port", Cert::Valid, certs.CaFile(), TlsToPlainPort, "127.0.0.1", false,
         {"TLS connection to 127.0.0.1:{port} failed", "wrong version number"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.cert);
        SetCaBundle(c.ca);
        int port = c.scheme == TlsToPlainPort ? server->Port() : server->TlsPort();
        std::string url = fmt::format("{}://{}:{}/small.bin", c.scheme == PlainToTlsPort ? "http" : "https", c.host, port);
        const auto file = tmp.Path() / "out" / "small.bin";
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);

        auto request = WebRequest::Get(url);
        request.SetDownloadFile(file, /*resume=*/true);
        request.SetConnectTimeout(5);
        request.Send();
        TickUntilDone(request);
        if (c.accepted) {
            ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
            EXPECT_EQ(request.ResponseCode(), 200);
            EXPECT_TRUE(httptest::ReadFile(file) == small);
            EXPECT_EQ(cdn->Requests("/small.bin"), 1);
            continue;
        }
        EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
        EXPECT_EQ(request.ResponseCode(), 0);
        for (const auto& part : c.errorParts) {
            std::string want = part;
            if (auto at = want.find("{port}"); at != std::string::npos) want.replace(at, 6, std::to_string(port));
            EXPECT_TRUE(Has(request.Error(), want)) << "wanted '" << want << "' in: " << request.Error();
        }
        EXPECT_FALSE(request.Error().empty());
        // Refused before a request went out: the server served nothing and no byte reached the file.
        EXPECT_EQ(cdn->Requests("/small.bin"), 0);
        EXPECT_EQ(request.DownloadedBytes(), 0);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST_F(WebRequestTlsTest, AccessorsAndTheSettingTakenAtSend) {
    Serve(Cert::Valid);
    EXPECT_EQ(CaBundle(), std::filesystem::path());
    SetCaBundle(certs.CaFile());
    EXPECT_EQ(CaBundle(), std::filesystem::path(certs.CaFile()));
    auto request = WebRequest::Get(server->TlsUrl("/small.bin"));
    request.Send();
    SetCaBundle({});  // a request already sent keeps the bundle it was sent with
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_TRUE(request.Text() == small);

    auto after = WebRequest::Get(server->TlsUrl("/small.bin"));
    after.Send();
    TickUntilDone(after);
    EXPECT_EQ(after.Result(), RequestResult::ConnectionError);
}

TEST_F(WebRequestTlsTest, AServerStallingInTheHandshakeIsBoundedByTheTimeOuts) {
    SilentListener silent;
    SetCaBundle(certs.CaFile());
    struct Case {
        const char* name;
        double connect, total, stall;
        std::string errorPart;
    } cases[] = {
        {"connect time-out", 0.5, 0, 0, fmt::format("TLS handshake with 127.0.0.1:{} timed out", silent.Port())},
        {"total time-out", 15, 0.5, 0, "Request timeout: no complete answer within 0.5 s"},
        {"stall time-out", 15, 0, 0.5, "Request stalled: no data for 0.5 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(fmt::format("https://127.0.0.1:{}/small.bin", silent.Port()));
        request.SetConnectTimeout(c.connect);
        request.SetTimeout(c.total);
        request.SetStallTimeout(c.stall);
        auto start = std::chrono::steady_clock::now();
        request.Send();
        TickUntilDone(request, 20);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(request.IsDone());
        EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
        EXPECT_TRUE(Has(request.Error(), c.errorPart)) << request.Error();
        EXPECT_GE(took, 0.49);
        EXPECT_LT(took, 0.5 + 1.7);
    }
    EXPECT_EQ(silent.Accepted(), 3);
    EXPECT_GT(silent.BytesRead(), 0) << "the client had started its handshake";
}

}  // namespace
