#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "HttpTestUtil.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "engine/FrameLoop.h"
#include "platform/http/WebRequest.h"
#include "support/FrameTest.h"
#include "support/Net.h"

using namespace platform::http;
using devserver::Fault;
using httptest::PatternBytes;
using httptest::TickUntilDone;

namespace {

std::string Sha256(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Answers every connection on a loopback port with fixed bytes (sent once the request head has arrived), then
// closes it; with no answer it holds each connection open in silence until destroyed.
class RawAnswerServer {
public:
    explicit RawAnswerServer(std::optional<std::string> answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { Run(); });
    }
    ~RawAnswerServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string Url() const { return fmt::format("http://127.0.0.1:{}/raw", port_); }

private:
    void Run() {
        std::vector<int> held;
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            if (!answer_) {
                held.push_back(c);
                continue;
            }
            (void)!write(c, answer_->data(), answer_->size());
            close(c);
        }
        for (int c : held) close(c);
    }
    std::optional<std::string> answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WebRequestTest : public testsupport::FrameTest {
protected:
    WebRequestTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        cdnDir = tmp.Path() / "cdn";
        httptest::WriteFile(cdnDir / "small.bin", small);
        cdn = &server.Emplace<devserver::Cdn>(cdnDir);
        events = &server.Emplace<devserver::EventReceiver>();
        server.Start();
    }
    void TearDown() override {
        SetMaxConcurrentRequests(0);
        server.Stop();
        FrameTest::TearDown();
    }
    std::string Url(const std::string& path) const { return server.Url(path); }

    httptest::TempDir tmp;
    std::filesystem::path cdnDir;
    const std::string small = PatternBytes(100 * 1024);
    devserver::DevServer server;
    devserver::Cdn* cdn = nullptr;
    devserver::EventReceiver* events = nullptr;
};

TEST_F(WebRequestTest, GetReturnsTheExactBytesAndCompletesOnTheMainThreadInAFrame) {
    auto request = WebRequest::Get(Url("/small.bin"));
    std::atomic<int> calls{0};
    bool onMain = false;
    request.OnCompleted([&] {
        ++calls;
        onMain = engine::FrameLoop::IsMainThread();
    });
    request.Send();
    EXPECT_EQ(request.Result(), RequestResult::InProgress);
    // Without frames the main thread never sees the end, however long the transfer took.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(calls, 0);

    TickUntilDone(request);
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(request.Result(), RequestResult::Success);
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_EQ(request.Error(), "");
    EXPECT_TRUE(request.Text() == small);
    EXPECT_EQ(request.Data().size(), small.size());
    EXPECT_EQ(request.DownloadedBytes(), static_cast<std::int64_t>(small.size()));
    EXPECT_EQ(request.GetResponseHeader("content-type"), "application/octet-stream");

    // A callback added once done runs at once.
    bool late = false;
    request.OnCompleted([&] { late = true; });
    EXPECT_TRUE(late);
    EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, PostSendsRawBodyContentTypeAndHeaders) {
    const std::string body = std::string("{\"k\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}\0tail\r\n", 22);
    auto request = WebRequest::Post(Url("/events/test"), body, "application/json;charset=utf-8");
    request.SetRequestHeader("X-Lantern", "one");
    request.SetRequestHeader("x-lantern", "two");  // replaces, names are case-insensitive
    request.Send();
    TickUntilDone(request);
    ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_EQ(request.Text(), R"({"code":0})");

    auto received = events->Events("test");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].contentType, "application/json;charset=utf-8");
    int lanternHeaders = 0;
    for (const auto& [k, v] : received[0].headers) {
        if (k == "X-Lantern" || k == "x-lantern") {
            ++lanternHeaders;
            EXPECT_EQ(v, "two");
        }
        EXPECT_NE(k, "Expect");
    }
    EXPECT_EQ(lanternHeaders, 1);
}

TEST_F(WebRequestTest, PostWithoutContentTypeSendsNone) {
    auto request = WebRequest::Post(Url("/events/untyped"), "a=b&c=d", "");
    request.Send();
    TickUntilDone(request);
    ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
    auto received = events->Events("untyped");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, "a=b&c=d");
    EXPECT_EQ(received[0].contentType, "");  // not curl's form type
}

TEST_F(WebRequestTest, ErrorStatusesAreProtocolErrorsWithTheirCodeAndBody) {
    cdn->SetFault("/broken.bin", Fault{.status = 500});
    cdn->SetFault("/busy.bin", Fault{.status = 503});
    struct Case {
        std::string path;
        long code;
        std::string error;
        std::string bodyStart;
    } cases[] = {
        {"/missing.bin", 404, "HTTP/1.1 404 Not Found", "not found"},
        {"/broken.bin", 500, "HTTP/1.1 500 Internal Server Error", "injected status 500"},
        {"/busy.bin", 503, "HTTP/1.1 503 Service Unavailable", "injected status 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = WebRequest::Get(Url(c.path));
        request.Send();
        TickUntilDone(request);
        EXPECT_EQ(request.Result(), RequestResult::ProtocolError);
        EXPECT_EQ(fmt::format("{}", request.Result()), "ProtocolError");  // the kind's name, as logs print it
        EXPECT_EQ(request.ResponseCode(), c.code);
        EXPECT_EQ(request.Error(), c.error);
        EXPECT_EQ(request.Text().rfind(c.bodyStart, 0), 0u) << request.Text();
    }
}

TEST_F(WebRequestTest, ClosedPortIsAConnectionErrorWithoutResponseCode) {
    auto request = WebRequest::Get(fmt::format("http://127.0.0.1:{}/x", testsupport::ClosedPort()));
    request.Send();
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
    EXPECT_EQ(request.ResponseCode(), 0);
    EXPECT_NE(request.Error().find("onnect"), std::string::npos) << request.Error();
}

TEST_F(WebRequestTest, TimeOutsEndStalledAnswersPromptly) {
    cdn->SetFault("/silent.bin", Fault{.delaySeconds = 10});                          // no answer at all
    cdn->SetFault("/stalls.bin", Fault{.stallAfterBytes = 1000, .stallSeconds = 10});  // stops mid-body
    httptest::WriteFile(cdnDir / "silent.bin", small);
    httptest::WriteFile(cdnDir / "stalls.bin", small);
    struct Case {
        std::string path;
        double total, stall;
        std::string errorPart;
        std::int64_t bytes;
    } cases[] = {
        {"/silent.bin", 0.3, 0, "timeout", 0},
        {"/stalls.bin", 3.0, 0, "timeout", 1000},  // the first bytes in time also on a loaded sanitizer run
        {"/silent.bin", 0, 0.3, "stalled", 0},
        {"/stalls.bin", 0, 0.3, "stalled", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " total " + std::to_string(c.total) + " stall " + std::to_string(c.stall));
        auto request = WebRequest::Get(Url(c.path));
        request.SetTimeout(c.total);
        request.SetStallTimeout(c.stall);
        auto start = std::chrono::steady_clock::now();
        request.Send();
        TickUntilDone(request);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
        EXPECT_NE(request.Error().find(c.errorPart), std::string::npos) << request.Error();
        EXPECT_EQ(request.DownloadedBytes(), c.bytes);
        const double bound = std::max(c.total, c.stall);
        EXPECT_GE(took, bound - 0.01);
        EXPECT_LT(took, bound + 1.7);
    }
}

TEST_F(WebRequestTest, SlowButSteadyTransferIsNotTakenForAStall) {
    // 100 KB at 200 KB/s: half a second, with data every 50 ms; a 0.3 s stall bound must not fire.
    cdn->SetFault("/small.bin", Fault{.throttleBytesPerSecond = 200 * 1024});
    auto request = WebRequest::Get(Url("/small.bin"));
    request.SetStallTimeout(0.3);
    auto start = std::chrono::steady_clock::now();
    request.Send();
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_TRUE(request.Text() == small);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.4);
}

TEST_F(WebRequestTest, LargeBodyArrivesIntactWhileFramesKeepRunning) {
    const std::string big = PatternBytes(50u << 20, 11);
    httptest::WriteFile(cdnDir / "big.bin", big);
    // Paced to about half a second so that frames and progress can be watched during the transfer.
    cdn->SetFault("/big.bin", Fault{.throttleBytesPerSecond = 100 << 20});
    auto request = WebRequest::Get(Url("/big.bin"));
    request.Send();
    int frames = 0;
    bool sawProgress = false;
    while (!request.IsDone() && frames < 100000) {
        engine::FrameLoop::Instance().Tick();
        ++frames;
        auto got = request.DownloadedBytes();
        if (got > 0 && got < static_cast<std::int64_t>(big.size())) {
            sawProgress = true;
            EXPECT_EQ(request.ExpectedBytes(), static_cast<std::int64_t>(big.size()));
            EXPECT_GT(request.DownloadProgress(), 0.0f);
            EXPECT_LT(request.DownloadProgress(), 1.0f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_GT(frames, 50);  // the frame loop kept ticking: the transfer never blocked it
    EXPECT_TRUE(sawProgress);
    auto data = request.Data();
    ASSERT_EQ(data.size(), big.size());
    EXPECT_EQ(Sha256(data.data(), data.size()), Sha256(big.data(), big.size()));
}

TEST_F(WebRequestTest, BodyWithoutContentLengthIsKeptWhole) {
    const std::string big = PatternBytes(20u << 20, 5);  // grows past the mapped and prefaulted sizes
    server.Stop();
    devserver::DevServer chunked;
    struct Streamer : devserver::Part {
        std::string bytes;
        void Register(devserver::DevServer& s) override {
            s.Route("GET", "/stream", [this](const devserver::Request&, devserver::Response& res) {
                res.set_chunked_content_provider("application/octet-stream",
                                                 [this](std::size_t offset, httplib::DataSink& sink) {
                                                     std::size_t n = std::min<std::size_t>(100000, bytes.size() - offset);
                                                     sink.write(bytes.data() + offset, n);
                                                     if (offset + n == bytes.size()) sink.done();
                                                     return true;
                                                 });
            });
        }
    };
    chunked.Emplace<Streamer>().bytes = big;
    chunked.Start();
    auto request = WebRequest::Get(chunked.Url("/stream"));
    request.Send();
    TickUntilDone(request);
    ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_EQ(request.ExpectedBytes(), -1);
    EXPECT_TRUE(request.Text() == big);
}

TEST_F(WebRequestTest, RangeRequestsReturnThePartAsked) {
    struct Case {
        std::int64_t first;
        std::optional<std::int64_t> last;
        std::string want;
    } cases[] = {
        {1000, std::nullopt, small.substr(1000)},
        {10, 19, small.substr(10, 10)},
        {0, 0, small.substr(0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto request = WebRequest::Get(Url("/small.bin"));
        request.SetRange(c.first, c.last);
        request.Send();
        TickUntilDone(request);
        ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
        EXPECT_EQ(request.ResponseCode(), 206);
        EXPECT_TRUE(request.Text() == c.want);
    }
    EXPECT_EQ(cdn->RangeHeaders("/small.bin"), (std::vector<std::string>{"bytes=1000-", "bytes=10-19", "bytes=0-0"}));
}

TEST_F(WebRequestTest, ResumedDownloadToFileContinuesAPartialFile) {
    const auto file = tmp.Path() / "out" / "small.bin";
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::string partial;
        std::optional<Fault> fault;
        RequestResult result;
        std::string fileAfter;
        std::string rangeSent;
    } cases[] = {
        {"206 appends", small.substr(0, 4000), std::nullopt, RequestResult::Success, small, "bytes=4000-"},
        {"200 rewrites", small.substr(0, 4000), Fault{.ignoreRange = true}, RequestResult::Success, small,
         "bytes=4000-"},
        {"no partial file", "", std::nullopt, RequestResult::Success, small, ""},
        {"error keeps the partial file", small.substr(0, 4000), Fault{.status = 503}, RequestResult::ProtocolError,
         small.substr(0, 4000), "bytes=4000-"},
        {"complete file gets 416 and stays", small, std::nullopt, RequestResult::ProtocolError, small,
         "bytes=102400-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (!c.partial.empty()) httptest::WriteFile(file, c.partial);
        cdn->ClearFaults();
        cdn->ResetStats();
        if (c.fault) cdn->SetFault("/small.bin", *c.fault);
        auto request = WebRequest::Get(Url("/small.bin"));
        request.SetDownloadFile(file, /*resume=*/true);
        request.Send();
        TickUntilDone(request);
        EXPECT_EQ(request.Result(), c.result) << request.Error();
        EXPECT_TRUE(httptest::ReadFile(file) == c.fileAfter);
        EXPECT_EQ(cdn->RangeHeaders("/small.bin"), std::vector<std::string>{c.rangeSent});
        if (c.result == RequestResult::Success) {
            EXPECT_TRUE(request.Text().empty());  // the body went to the file
        }
    }
}

// The digest taken while a large body is written equals the file's; where none is taken the caller hashes.
TEST_F(WebRequestTest, ADownloadDigestIsTakenForALargeBodyWrittenFromTheFileStart) {
    const std::string large = PatternBytes(static_cast<std::size_t>(kStreamDigestMinBytes) + 12345);
    httptest::WriteFile(cdnDir / "large.bin", large);
    const std::string largeSha = Sha256(large.data(), large.size());
    const auto file = tmp.Path() / "digest" / "large.bin";
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::string path;
        std::string partial;  // the file before the request (resumed when not empty)
        std::optional<Fault> fault;
        bool digest;          // asked for
        std::optional<std::string> want;
    } cases[] = {
        {"large body", "/large.bin", "", std::nullopt, true, largeSha},
        // The hasher keeps up and waits for more when the body ends.
        {"slow large body", "/large.bin", "", Fault{.throttleBytesPerSecond = 40 << 20}, true, largeSha},
        {"not asked", "/large.bin", "", std::nullopt, false, std::nullopt},
        {"small body: hashed by the caller", "/small.bin", "", std::nullopt, true, std::nullopt},
        {"resumed file (206)", "/large.bin", large.substr(0, 5000), std::nullopt, true, std::nullopt},
        {"200 rewrites a resumed file", "/large.bin", std::string(5000, 'x'), Fault{.ignoreRange = true}, true,
         largeSha},
        {"broken transfer", "/large.bin", "", Fault{.dropAfterBytes = 3 << 20}, true, std::nullopt},
        {"no Content-Length", "/large.bin", "", Fault{.chunked = true}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (!c.partial.empty()) httptest::WriteFile(file, c.partial);
        cdn->ClearFaults();
        if (c.fault) cdn->SetFault(c.path, *c.fault);
        auto request = WebRequest::Get(Url(c.path));
        request.SetDownloadFile(file, /*resume=*/!c.partial.empty());
        request.SetDownloadDigest(c.digest);
        request.Send();
        TickUntilDone(request);
        EXPECT_EQ(request.DownloadSha256(), c.want);
        if (request.Result() == RequestResult::Success) {
            const std::string written = httptest::ReadFile(file);
            const std::string want = c.path == "/large.bin" ? largeSha : Sha256(small.data(), small.size());
            EXPECT_EQ(Sha256(written.data(), written.size()), want);
        }
    }
}

TEST_F(WebRequestTest, BrokenDownloadToFileKeepsWhatArrivedForTheNextResume) {
    const auto file = tmp.Path() / "partial.bin";
    cdn->SetFault("/small.bin", Fault{.dropAfterBytes = 30000, .times = 1});
    auto broken = WebRequest::Get(Url("/small.bin"));
    broken.SetDownloadFile(file, /*resume=*/true);
    broken.Send();
    TickUntilDone(broken);
    EXPECT_EQ(broken.Result(), RequestResult::ConnectionError);
    ASSERT_EQ(std::filesystem::file_size(file), 30000u);
    EXPECT_TRUE(httptest::ReadFile(file) == small.substr(0, 30000));

    auto resumed = WebRequest::Get(Url("/small.bin"));
    resumed.SetDownloadFile(file, /*resume=*/true);
    resumed.Send();
    TickUntilDone(resumed);
    EXPECT_EQ(resumed.Result(), RequestResult::Success) << resumed.Error();
    EXPECT_EQ(resumed.ResponseCode(), 206);
    EXPECT_EQ(resumed.DownloadedBytes(), static_cast<std::int64_t>(small.size()) - 30000);
    EXPECT_TRUE(httptest::ReadFile(file) == small);
}

TEST_F(WebRequestTest, HeadGivesHeadersAndLeavesTheDownloadFileAlone) {
    const auto file = tmp.Path() / "kept.bin";
    httptest::WriteFile(file, "partial");
    auto request = WebRequest::Head(Url("/small.bin"));
    request.SetDownloadFile(file);
    request.Send();
    TickUntilDone(request);
    ASSERT_EQ(request.Result(), RequestResult::Success) << request.Error();
    EXPECT_EQ(request.GetResponseHeader("Content-Length"), std::to_string(small.size()));
    EXPECT_EQ(request.DownloadedBytes(), 0);
    EXPECT_EQ(httptest::ReadFile(file), "partial");
}

TEST_F(WebRequestTest, DownloadToAnUnwritableFileIsADataError) {
    auto request = WebRequest::Get(Url("/small.bin"));
    request.SetDownloadFile(tmp.Path() / "no-such-dir" / "x.bin");
    request.Send();
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::DataError);
    EXPECT_NE(request.Error().find("no-such-dir"), std::string::npos) << request.Error();
}

TEST_F(WebRequestTest, BodyOverTheLimitIsADataError) {
    auto request = WebRequest::Get(Url("/small.bin"));
    request.SetMaxBodyBytes(1000);
    request.Send();
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::DataError);
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_NE(request.Error().find("exceeds the limit of 1000 bytes"), std::string::npos) << request.Error();
}

TEST_F(WebRequestTest, DownloadFileIsHeldToTheBodyLimit) {
    const auto file = tmp.Path() / "out" / "small.bin";
    const std::int64_t size = static_cast<std::int64_t>(small.size());
    const std::string partial = small.substr(0, 4000);
    const std::string local = (cdnDir / "small.bin").string();
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::string url;
        std::string partial;  // "" : no file before
        std::optional<Fault> fault;
        std::int64_t limit;
        RequestResult result;
    } cases[] = {
        {"announced length over the limit", Url("/small.bin"), "", std::nullopt, 1000, RequestResult::DataError},
        {"chunked body grows past the limit", Url("/small.bin"), "", Fault{.chunked = true}, 60000,
         RequestResult::DataError},
        {"chunked body of exactly the limit", Url("/small.bin"), "", Fault{.chunked = true}, size,
         RequestResult::Success},
        {"resumed answer brings the missing bytes", Url("/small.bin"), partial, std::nullopt, size,
         RequestResult::Success},
        {"resumed answer one byte over", Url("/small.bin"), partial, std::nullopt, size - 1, RequestResult::DataError},
        {"resumed chunked answer one byte over", Url("/small.bin"), partial, Fault{.chunked = true}, size - 1,
         RequestResult::DataError},
        {"200 to a resume rewrites within the limit", Url("/small.bin"), partial, Fault{.ignoreRange = true}, size,
         RequestResult::Success},
        {"200 to a resume over the limit", Url("/small.bin"), partial, Fault{.ignoreRange = true}, size - 1,
         RequestResult::DataError},
        {"local file over the limit", local, "", std::nullopt, 1000, RequestResult::DataError},
        {"resumed local file one byte over", local, partial, std::nullopt, size - 1, RequestResult::DataError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (!c.partial.empty()) httptest::WriteFile(file, c.partial);
        cdn->ClearFaults();
        if (c.fault) cdn->SetFault("/small.bin", *c.fault);
        auto request = WebRequest::Get(c.url);
        request.SetDownloadFile(file, /*resume=*/true);
        request.SetMaxBodyBytes(c.limit);
        request.Send();
        TickUntilDone(request);
        ASSERT_EQ(request.Result(), c.result) << request.Error();
        const std::string after = std::filesystem::exists(file) ? httptest::ReadFile(file) : "";
        if (c.result == RequestResult::Success) {
            EXPECT_TRUE(after == small);
            continue;
        }
        EXPECT_NE(request.Error().find(fmt::format("exceeds the limit of {} bytes", c.limit)), std::string::npos)
            << request.Error();
        if (c.fault && c.fault->chunked) {
            // Refused as it arrives: the file never grows past the limit and holds only bytes of the body.
            EXPECT_EQ(request.ExpectedBytes(), -1);
            EXPECT_LE(static_cast<std::int64_t>(after.size()), c.limit);
            EXPECT_TRUE(small.compare(0, after.size(), after) == 0);
            EXPECT_TRUE(after.compare(0, c.partial.size(), c.partial) == 0);
        } else {
            // Refused by its Content-Length before the first byte: the file is as it was.
            EXPECT_TRUE(after == c.partial);
            EXPECT_EQ(std::filesystem::exists(file), !c.partial.empty());
        }
    }
}

TEST_F(WebRequestTest, LocalFilesReadByFileUrlAndPlainPath) {
    const std::string text = "{\"PLATFORM\":\"dev\"} with a space";
    httptest::WriteFile(tmp.Path() / "dir with space" / "resversion.json", text);
    const std::string path = (tmp.Path() / "dir with space" / "resversion.json").string();
    std::string encoded;
    for (char ch : path) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    struct Case {
        std::string url;
        RequestResult result;
        std::string bodyOrError;
    } cases[] = {
        {path, RequestResult::Success, text},
        {"file://" + encoded, RequestResult::Success, text},
        {"file://localhost" + encoded, RequestResult::Success, text},
        {(tmp.Path() / "missing.json").string(), RequestResult::ConnectionError, "No such file or directory"},
        {"file://" + (tmp.Path() / "missing.json").string(), RequestResult::ConnectionError, "missing.json"},
        {tmp.Path().string(), RequestResult::ConnectionError, "Is a directory"},
        {"file://elsewhere/etc/hostname", RequestResult::ConnectionError, "another host"},
        {"ftp://127.0.0.1/x", RequestResult::ConnectionError, "Unsupported URL scheme"},
        {"", RequestResult::ConnectionError, "no URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = WebRequest::Get(c.url);
        request.Send();
        EXPECT_FALSE(request.IsDone());  // even a local or refused request completes in a frame
        TickUntilDone(request);
        EXPECT_EQ(request.Result(), c.result);
        EXPECT_EQ(request.ResponseCode(), 0);
        if (c.result == RequestResult::Success) {
            EXPECT_EQ(request.Text(), c.bodyOrError);
        } else {
            EXPECT_NE(request.Error().find(c.bodyOrError), std::string::npos) << request.Error();
        }
    }
}

TEST_F(WebRequestTest, RedirectsAreFollowedOnlyToTheNetwork) {
    server.Stop();
    devserver::DevServer redirecting;
    struct Redirects : devserver::Part {
        void Register(devserver::DevServer& s) override {
            s.Route("GET", "/to-http", [&s](const devserver::Request&, devserver::Response& res) {
                res.set_redirect(s.Url("/target"));
            });
            s.Route("GET", "/to-file", [](const devserver::Request&, devserver::Response& res) {
                res.set_redirect("file:///etc/hostname");
            });
            s.Route("GET", "/target", [](const devserver::Request&, devserver::Response& res) {
                res.set_content("arrived", "text/plain");
            });
        }
    };
    redirecting.Emplace<Redirects>();
    redirecting.Start();

    auto ok = WebRequest::Get(redirecting.Url("/to-http"));
    ok.Send();
    TickUntilDone(ok);
    EXPECT_EQ(ok.Result(), RequestResult::Success);
    EXPECT_EQ(ok.Text(), "arrived");

    auto refused = WebRequest::Get(redirecting.Url("/to-file"));
    refused.Send();
    TickUntilDone(refused);
    EXPECT_EQ(refused.Result(), RequestResult::ConnectionError);
    EXPECT_EQ(refused.Text(), "");
}

TEST_F(WebRequestTest, DisposeMidTransferCancelsItAndFreesTheServerSide) {
    cdn->SetFault("/small.bin", Fault{.throttleBytesPerSecond = 20 * 1024});  // five seconds in all
    auto request = WebRequest::Get(Url("/small.bin"));
    int calls = 0;
    request.OnCompleted([&] { ++calls; });
    request.Send();
    ASSERT_TRUE(httptest::TickUntil([&] { return request.DownloadedBytes() > 0; }));
    request.Dispose();
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsDisposed());
    EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
    EXPECT_EQ(request.Error(), "Request aborted");
    EXPECT_TRUE(request.Data().empty());
    // The client closed its connection: the server stops sending long before the five seconds.
    EXPECT_TRUE(httptest::TickUntil([&] { return cdn->InFlight() == 0 && server.Connections() == 0; }, 2.0));
    engine::FrameLoop::Instance().RunFrames(3);
    EXPECT_EQ(calls, 0);  // the waiter's callback is dropped with the request
    request.Dispose();    // twice is harmless
    EXPECT_EQ(ActiveRequests(), 0);
}

TEST_F(WebRequestTest, LastHandleGoingAwayCancelsTheTransfer) {
    cdn->SetFault("/small.bin", Fault{.throttleBytesPerSecond = 20 * 1024});
    {
        auto request = WebRequest::Get(Url("/small.bin"));
        auto copy = request;
        request.Send();
        ASSERT_TRUE(httptest::TickUntil([&] { return copy.DownloadedBytes() > 0; }));
    }
    EXPECT_TRUE(httptest::TickUntil([&] { return cdn->InFlight() == 0 && ActiveRequests() == 0; }, 2.0));
}

TEST_F(WebRequestTest, ConcurrencyLimitKeepsTransfersInLine) {
    for (int i = 0; i < 4; ++i) httptest::WriteFile(cdnDir / fmt::format("f{}.bin", i), small);
    cdn->SetGlobalFault(Fault{.throttleBytesPerSecond = 1 << 20});  // 0.1 s each
    for (int limit : {1, 0}) {
        SCOPED_TRACE(limit);
        SetMaxConcurrentRequests(limit);
        cdn->ResetStats();
        std::vector<WebRequest> requests;
        for (int i = 0; i < 4; ++i) requests.push_back(WebRequest::Get(Url(fmt::format("/f{}.bin", i))).Send());
        if (limit == 1) {
            EXPECT_TRUE(httptest::TickUntil([] { return QueuedRequests() == 3; }, 2.0));
        }
        for (auto& r : requests) {
            TickUntilDone(r);
            EXPECT_EQ(r.Result(), RequestResult::Success) << r.Error();
            EXPECT_TRUE(r.Text() == small);
        }
        EXPECT_EQ(cdn->MaxInFlight(), limit == 1 ? 1 : 4);
    }
}

TEST_F(WebRequestTest, SendAndWaitServesOtherThreads) {
    std::string text;
    RequestResult result{};
    std::atomic<bool> callbackRan{false};
    std::thread worker([&] {
        auto request = WebRequest::Post(Url("/events/worker"), "from a worker", "text/plain");
        request.OnCompleted([&] { callbackRan = engine::FrameLoop::IsMainThread(); });
        request.SendAndWait();
        result = request.Result();
        text = request.Text();
    });
    worker.join();  // no frame ran meanwhile
    EXPECT_EQ(result, RequestResult::Success);
    EXPECT_EQ(text, R"({"code":0})");
    EXPECT_FALSE(callbackRan);
    engine::FrameLoop::Instance().RunFrames(2);
    EXPECT_TRUE(callbackRan);
    EXPECT_EQ(events->Events("worker").size(), 1u);
}

TEST_F(WebRequestTest, ARequestIsSentOnce) {
    auto request = WebRequest::Get(Url("/small.bin"));
    request.Send();
    EXPECT_THROW(request.Send(), std::logic_error);
    EXPECT_THROW(request.SetRequestHeader("X", "y"), std::logic_error);
    EXPECT_THROW(WebRequest().Send(), std::logic_error);
    EXPECT_THROW(WebRequest::Get("http://x/").SetRequestHeader("Bad\r\nName", "v"), std::invalid_argument);
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::Success);
}

}  // namespace

namespace {

TEST_F(WebRequestTest, ContentLengthsThatCannotBeTrustedAreNeverASuccess) {
    struct Case {
        const char* what;
        std::string headers;
        RequestResult result;
        const char* error;
    } cases[] = {
        {"twenty digits", "Content-Length: 99999999999999999999\r\n", RequestResult::ProtocolError, "Content-Length"},
        {"not a number", "Content-Length: five\r\n", RequestResult::ProtocolError, "Content-Length"},
        {"negative", "Content-Length: -5\r\n", RequestResult::ProtocolError, "Content-Length"},
        {"two that disagree", "Content-Length: 5\r\nContent-Length: 100\r\n", RequestResult::ProtocolError,
         "Content-Length"},
        {"a list that disagrees", "Content-Length: 5, 100\r\n", RequestResult::ProtocolError, "Content-Length"},
        {"longer than the body", "Content-Length: 100\r\n", RequestResult::ConnectionError, ""},
        {"two that agree", "Content-Length: 5\r\nContent-Length: 5\r\n", RequestResult::Success, ""},
        {"exact", "Content-Length: 5\r\n", RequestResult::Success, ""},
    };
    for (const auto& c : cases) {
        RawAnswerServer raw("HTTP/1.1 200 OK\r\n" + c.headers + "Connection: close\r\n\r\nhello");
        auto request = WebRequest::Get(raw.Url());
        request.Send();
        TickUntilDone(request);
        ASSERT_TRUE(request.IsDone()) << c.what;
        EXPECT_EQ(request.Result(), c.result) << c.what << ": " << request.Error();
        EXPECT_NE(request.Error().find(c.error), std::string::npos) << c.what << ": " << request.Error();
        if (c.result == RequestResult::Success) {
            EXPECT_EQ(request.Text(), "hello") << c.what;
        }
    }
}

TEST_F(WebRequestTest, DefaultBodyLimitRefusesAnswersPast256MiB) {
    // Announced past the default limit: refused before a byte is kept, without the caller setting anything.
    RawAnswerServer raw(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\nabc",
                                    kDefaultMaxBodyBytes + 1));
    auto request = WebRequest::Get(raw.Url());
    request.Send();
    TickUntilDone(request);
    EXPECT_EQ(request.Result(), RequestResult::DataError) << request.Error();
    EXPECT_NE(request.Error().find(std::to_string(kDefaultMaxBodyBytes)), std::string::npos) << request.Error();

    // A caller may raise it: the same answer then fails only for being short.
    RawAnswerServer again(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\nabc",
                                      kDefaultMaxBodyBytes + 1));
    auto raised = WebRequest::Get(again.Url());
    raised.SetMaxBodyBytes(kDefaultMaxBodyBytes + 1);
    raised.Send();
    TickUntilDone(raised);
    EXPECT_EQ(raised.Result(), RequestResult::ConnectionError) << raised.Error();
}

TEST_F(WebRequestTest, SilentServerIsGivenUpAtTheDefaultStallTimeOut) {
    RawAnswerServer silent(std::nullopt);
    auto request = WebRequest::Get(silent.Url());
    const auto start = std::chrono::steady_clock::now();
    request.Send();
    TickUntilDone(request, kDefaultStallTimeoutSeconds + 20);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(request.IsDone()) << "still waiting after " << took << " s";
    EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
    EXPECT_NE(request.Error().find("stalled"), std::string::npos) << request.Error();
    EXPECT_GE(took, kDefaultStallTimeoutSeconds - 0.5);
}

}  // namespace
