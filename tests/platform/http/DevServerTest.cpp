/*
 * Runs the development server against real sockets, both inside the test process and as a spawned
 * program. The fixture mounts a file service, a version service and an event receiver on one
 * server, starts it on the loopback, and lets tests reach it through three clients: httplib, the
 * platform's own WebRequest, and raw sockets where the exact bytes or the timing of reads matter.
 * Tests set faults or answers through the service pointers or over HTTP, then compare the replies
 * with what the services recorded. WebRequest makes progress only while the test ticks the frame
 * loop.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/Regex.h"
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "HttpTestUtil.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "devserver/Json.h"
#include "devserver/VersionService.h"
#include "platform/http/WebRequest.h"
#include "support/TestCertificates.h"

// Handed to posix_spawn so that the child program inherits this process's environment.
extern char** environ;

using namespace platform::http;
using devserver::Fault;
using nlohmann::ordered_json;
using testsupport::Cert;

namespace {

// Sends request bytes as they are (no client normalises the path) and returns the whole answer.
std::string RawExchange(int port, const std::string& request) {
    // The request has to carry "Connection: close", because the read loop below ends only when the
    // server closes the connection. A failed connect gives an empty string, so callers check for
    // that before judging the content.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Port and address go into the structure in network byte order, hence htons and htonl.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return {};
    }
    (void)!write(fd, request.data(), request.size());
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

// Gives each test a fresh folder, server and set of services, so faults, counters and recorded
// requests do not carry over from one test to the next.
class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::BindMainThread();
        // A manual clock advances by a fixed 1/60 s step, so frame time does not depend on how
        // fast the test runs. Tests that measure real duration use steady_clock instead.
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(1.0 / 60));
        root = tmp.Path() / "cdn";
        httptest::WriteFile(root / "a.bin", bytes);
        httptest::WriteFile(root / "sub" / "inner.txt", "inner");
        // Lies beside the served folder, not in it. The link made next points at it from inside,
        // so an escape can be tried by path and by symlink.
        httptest::WriteFile(tmp.Path() / "secret.txt", "SECRET");
        std::filesystem::create_symlink(tmp.Path() / "secret.txt", root / "link.txt");
        cdn = &server.Emplace<devserver::Cdn>(root);
        vms = &server.Emplace<devserver::VersionService>();
        events = &server.Emplace<devserver::EventReceiver>();
        // Maps an extra path to a named channel, on top of the "/events/<channel>" paths.
        events->AddPath("/sync", "attribution-sync");
        // The port is known only once Start returns, so the client has to be made after it.
        port = server.Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
    }

    // Sends a GET and ticks the frame loop until it is done. Failures do not throw: they stay in
    // the returned request as its Result or ResponseCode.
    WebRequest Fetch(const std::string& path) {
        auto request = WebRequest::Get(server.Url(path));
        request.Send();
        httptest::TickUntilDone(request);
        return request;
    }

    // Posts to the version check. The result is empty when the transfer itself fails, so test it
    // before use where that is possible.
    httplib::Result Check(const std::string& body, const std::string& type = "application/json") {
        return client->Post("/v1/check", body, type.c_str());
    }

    // Declaration order matters: members are destroyed in reverse, so the client goes first, then
    // the server, and the folder it serves from last.
    httptest::TempDir tmp;
    std::filesystem::path root;
    const std::string bytes = httptest::PatternBytes(100 * 1024);
    devserver::DevServer server;
    // Set in SetUp from the references Emplace returns, so they are usable only while the server
    // lives.
    devserver::Cdn* cdn = nullptr;
    devserver::VersionService* vms = nullptr;
    devserver::EventReceiver* events = nullptr;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(DevServerTest, CdnAnswersByteRanges) {
    const auto size = bytes.size();
    // With 102400 bytes, "bytes=-5" means the last five, 102395-102399; an end past the file is
    // cut to 102399; and a start at 102400 is one past the last byte, so it gets 416. A request
    // for several ranges is answered with the whole file and status 200.
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {"", 200, bytes, ""},
        {"bytes=0-9", 206, bytes.substr(0, 10), fmt::format("bytes 0-9/{}", size)},
        {"bytes=1000-", 206, bytes.substr(1000), fmt::format("bytes 1000-{}/{}", size - 1, size)},
        {"bytes=-5", 206, bytes.substr(size - 5), fmt::format("bytes {}-{}/{}", size - 5, size - 1, size)},
        {"bytes=5-99999999", 206, bytes.substr(5), fmt::format("bytes 5-{}/{}", size - 1, size)},
        {fmt::format("bytes={}-", size), 416, "", fmt::format("bytes */{}", size)},
        {"bytes=0-1,5-6", 200, bytes, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        httplib::Headers headers;
        if (!c.range.empty()) headers.emplace("Range", c.range);
        auto res = client->Get("/a.bin", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // The body of a 416 answer is left open; its Content-Range, which tells the file's size,
        // is still checked below.
        if (c.status != 416) {
            EXPECT_TRUE(res->body == c.body);
        }
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    }
    // One count per case, the refused range included.
    EXPECT_EQ(cdn->Requests("/a.bin"), 7);
}

TEST_F(DevServerTest, CdnServesNothingOutsideItsFolder) {
    // Proves first that a raw request for a proper file works, so the failures below come from
    // their paths and not from the way the request is sent.
    EXPECT_NE(RawExchange(port, "GET /sub/inner.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").find("inner"),
              std::string::npos);
    // Covers plain and percent-encoded dot segments, climbing out through an existing subfolder, a
    // symlink leading outside, and a folder asked for as if it were a file.
    for (std::string path : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/link.txt",
                             "/sub/%2e%2e/%2e%2e/secret.txt", "/sub"}) {
        SCOPED_TRACE(path);
        std::string answer = RawExchange(port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer.find("SECRET"), std::string::npos);
        // rfind with position 0 matches only at the very start, so this checks the status line and
        // not text further on.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), std::string::npos) << answer.substr(0, 40);
    }
}

TEST_F(DevServerTest, InjectedFaultsShapeTheAnswer) {
    // Dropped after 1000 bytes: the client sees a broken transfer holding exactly those bytes.
    cdn->SetFault("/a.bin", Fault{.dropAfterBytes = 1000});
    auto dropped = Fetch("/a.bin");
    EXPECT_EQ(dropped.Result(), RequestResult::ConnectionError);
    EXPECT_EQ(dropped.DownloadedBytes(), 1000);

    // Corrupted bytes are flipped where asked, and only there (offsets count from the file's start).
    cdn->SetFault("/a.bin", Fault{.corruptOffset = 2000, .corruptCount = 3});
    auto corrupted = WebRequest::Get(server.Url("/a.bin"));
    // Asks for the file from byte 1000 on, so file offsets and body offsets differ by 1000.
    corrupted.SetRange(1000);
    corrupted.Send();
    httptest::TickUntilDone(corrupted);
    std::string want = bytes.substr(1000);
    // File offset 2000 is index 1000 of this body, so indexes 1000 to 1002 are flipped. XOR with
    // 0xFF inverts all eight bits, which guarantees that a flipped byte differs from the original.
    for (int i = 1000; i < 1003; ++i) want[static_cast<std::size_t>(i)] ^= static_cast<char>(0xFF);
    EXPECT_TRUE(corrupted.Text() == want);

    // A status for the first request only; later requests are served.
    cdn->SetFault("/a.bin", Fault{.status = 503, .times = 1});
    EXPECT_EQ(Fetch("/a.bin").ResponseCode(), 503);
    EXPECT_EQ(Fetch("/a.bin").ResponseCode(), 200);

    // A global fault holds for paths without their own; a path's own fault wins.
    cdn->ClearFaults();
    cdn->SetGlobalFault(Fault{.status = 500});
    cdn->SetFault("/sub/inner.txt", Fault{.status = 418});
    EXPECT_EQ(Fetch("/a.bin").ResponseCode(), 500);
    // Here 418 and not 500 shows which of the two faults was applied.
    EXPECT_EQ(Fetch("/sub/inner.txt").ResponseCode(), 418);

    // Throttled: 100 KB at 200 KB/s takes about half a second.
    cdn->ClearFaults();
    cdn->SetFault("/a.bin", Fault{.throttleBytesPerSecond = 200 * 1024});
    auto start = std::chrono::steady_clock::now();
    auto slow = Fetch("/a.bin");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(slow.Text() == bytes);
    // 102400 bytes at 204800 per second take 0.5 s. The lower bound leaves a little slack for the
    // first and last chunk, the upper one plenty for a busy machine.
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 3.0);
}

TEST_F(DevServerTest, StopInterruptsStalledAnswers) {
    // Sends ten bytes and then holds the answer for a minute, far longer than the test is willing
    // to wait.
    cdn->SetFault("/a.bin", Fault{.stallAfterBytes = 10, .stallSeconds = 60});
    auto request = WebRequest::Get(server.Url("/a.bin"));
    request.Send();
    // Makes sure the answer has reached its stall before Stop is called; otherwise the test could
    // pass without interrupting anything.
    ASSERT_TRUE(httptest::TickUntil([&] { return request.DownloadedBytes() == 10; }, 5));
    auto start = std::chrono::steady_clock::now();
    server.Stop();
    // Stop has to cut the 60 s wait short; finishing within 3 s rules out that it sat through the
    // stall.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    httptest::TickUntilDone(request, 5);
    // The client got 10 of the 102400 bytes, so the closed connection counts as a broken transfer
    // and not as a short success.
    EXPECT_EQ(request.Result(), RequestResult::ConnectionError);
}

TEST_F(DevServerTest, ConcurrentConnectionsAreCounted) {
    // The clients read nothing until all three answers are counted: a body far larger than what the socket
    // buffers hold keeps each answer open, so the three overlap however the threads are scheduled.
    const std::string big = httptest::PatternBytes(16 * 1024 * 1024);
    httptest::WriteFile(root / "big.bin", big);
    // Closes its descriptor on destruction, so an ASSERT that leaves the test early does not leak
    // the connections.
    struct Socket {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ~Socket() { close(fd); }
    } sockets[3];
    const std::string request = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    for (auto& s : sockets) {
        int small = 4096;
        // Shrinks the receive buffer before connecting, so the kernel takes in little of the body
        // while the test is not reading.
        setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(write(s.fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    }
    // Waits for both counters because an open connection need not have an answer under way yet.
    ASSERT_TRUE(httptest::TickUntil([&] { return server.Connections() == 3 && cdn->InFlight() == 3; }))
        << server.Connections() << " connections, " << cdn->InFlight() << " answers in flight";

    std::string answers[3];
    bool open[3] = {true, true, true};
    char buf[65536];
    while (open[0] || open[1] || open[2]) {
        pollfd fds[3];
        // Poll ignores a negative descriptor, so finished sockets drop out while the array keeps
        // its indexes.
        for (int i = 0; i < 3; ++i) fds[i] = {open[i] ? sockets[i].fd : -1, POLLIN, 0};
        // Waits up to 20 s for data on any open socket; a result of 0 means that all of them went
        // quiet.
        ASSERT_GT(poll(fds, 3, 20000), 0) << "an answer stopped";
        for (int i = 0; i < 3; ++i) {
            // POLLHUP is read as well, since data may still be waiting after the peer has closed;
            // the end is known only when read returns 0.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(sockets[i].fd, buf, sizeof buf);
            // End of stream and a read error both finish the socket. A body cut short this way is
            // caught by the size check below.
            if (n <= 0) open[i] = false;
            else answers[i].append(buf, static_cast<std::size_t>(n));
        }
    }
    for (const std::string& a : answers) {
        EXPECT_EQ(a.substr(0, 12), "HTTP/1.1 200");
        const auto headerEnd = a.find("\r\n\r\n");
        ASSERT_NE(headerEnd, std::string::npos);
        // The 4 is the length of the blank-line separator, so what remains is the body alone.
        EXPECT_EQ(a.size() - headerEnd - 4, big.size());
        EXPECT_TRUE(a.compare(headerEnd + 4, std::string::npos, big) == 0);
    }
    // The peaks are kept after the answers end, while the current counts fall back to zero.
    EXPECT_EQ(server.MaxConnections(), 3);
    EXPECT_EQ(cdn->MaxInFlight(), 3);
    // The server notices closed connections on its own threads, so the count is awaited and not
    // read once.
    EXPECT_TRUE(httptest::TickUntil([&] { return server.Connections() == 0; }, 3));
    EXPECT_EQ(cdn->InFlight(), 0);
}

TEST_F(DevServerTest, FaultsAndStatsCanBeDrivenOverHttp) {
    // This path has the same effect as SetFault. It answers 200 for itself even though the fault
    // it stores makes the file answer 418.
    ASSERT_EQ(client->Post("/_faults", R"({"path":"/a.bin","status":418})", "application/json")->status, 200);
    EXPECT_EQ(client->Get("/a.bin")->status, 418);
    auto stats = ordered_json::parse(client->Get("/_stats")->body);
    EXPECT_EQ(stats["paths"]["/a.bin"]["requests"], 1);
    // Removes the faults, so the file is served normally again.
    ASSERT_EQ(client->Delete("/_faults")->status, 200);
    EXPECT_EQ(client->Get("/a.bin")->status, 200);
    EXPECT_EQ(client->Post("/_faults", "not json", "application/json")->status, 400);
}

TEST_F(DevServerTest, VersionServiceAnswersFromItsTable) {
    // Builds three rows told apart by upgradePath: a full answer tied to version 1.0.0, one whose
    // raw body is not JSON, and one with an error status. "${base}" is replaced by the server's
    // own address when the answer is made.
    vms->AddAnswer([] {
        auto a = devserver::VersionAnswer::Make(2, "${base}/cdn/", "https://global.example/", "1.0.9", "store");
        a.currentVersion = "1.0.0";
        return a;
    }());
    vms->AddAnswer([] {
        devserver::VersionAnswer a;
        a.upgradePath = "broken";
        a.rawBody = "{not json";
        return a;
    }());
    vms->AddAnswer([] {
        devserver::VersionAnswer a;
        a.upgradePath = "down";
        a.status = 502;
        return a;
    }());

    auto forced = Check(R"({"upgradePath":"release","currentVersion":"1.0.0","privilege":0})");
    ASSERT_EQ(forced->status, 200);
    // Compares the text and not parsed values, so the order and spelling of the members are fixed
    // as well.
    EXPECT_EQ(forced->body, fmt::format(R"({{"resCode":2,"urls":{{"cdn":"{}/cdn/","global":"https://global.example/"}},)"
                                        R"("onlineVersion":"1.0.9","cluster_name":"store"}})",
                                        server.BaseUrl()));
    // The raw body goes out exactly as given, which lets a client's handling of broken JSON be
    // tested.
    EXPECT_EQ(Check(R"({"upgradePath":"broken","currentVersion":"2.0","privilege":0})")->body, "{not json");
    EXPECT_EQ(Check(R"({"upgradePath":"down","currentVersion":null,"privilege":0})")->status, 502);
    // No row matches: the built-in answer pointing at this server.
    auto fallback = ordered_json::parse(Check(R"({"upgradePath":null,"currentVersion":"9","privilege":0})")->body);
    // A null upgradePath matches none of the three rows. The built-in answer has an empty
    // onlineVersion until a default is set.
    EXPECT_EQ(fallback["resCode"], 0);
    EXPECT_EQ(fallback["urls"]["cdn"], server.BaseUrl() + "/");
    EXPECT_EQ(fallback["onlineVersion"], "");
    vms->SetDefaultOnlineVersion("1.0.0");
    EXPECT_EQ(ordered_json::parse(Check(R"({"upgradePath":null,"currentVersion":"9","privilege":0})")->body)["onlineVersion"],
              "1.0.0");

    // Our own client, as the version check posts it.
    const std::string body = R"({"upgradePath":"release","currentVersion":"1.0.0","privilege":0})";
    auto request = WebRequest::Post(server.Url("/v1/check"), body, "application/json");
    request.Send();
    httptest::TickUntilDone(request);
    EXPECT_EQ(ordered_json::parse(request.Text())["resCode"], 2);

    auto recorded = vms->RequestBodies();
    // Five calls through Check and one through WebRequest. The calls that got the broken body and
    // the 502 are recorded too.
    ASSERT_EQ(recorded.size(), 6u);
    EXPECT_EQ(recorded.back(), body);
    EXPECT_EQ(vms->Requests().back().contentType, "application/json");
}

TEST_F(DevServerTest, VersionServiceRejectsMalformedRequests) {
    // One departure from the expected request per row. The service is strict about form as well:
    // members must come in a fixed order, none may be missing or added, and spaces between tokens
    // are refused. "application/jsonp" shows that the content type is not matched by prefix alone.
    struct Case {
        std::string body;
        std::string type;
        std::string errorPart;
    } cases[] = {
        {R"({"upgradePath":"r","currentVersion":"1","privilege":0})", "text/plain", "content type"},
        {R"({"upgradePath":"r","currentVersion":"1","privilege":0})", "application/jsonp", "content type"},
        {"{oops", "application/json", "not JSON"},
        {"[1,2,3]", "application/json", "JSON object"},
        {R"({"currentVersion":"1","upgradePath":"r","privilege":0})", "application/json", "member 1"},
        {R"({"upgradePath":"r","currentVersion":"1"})", "application/json", "exactly the members"},
        {R"({"upgradePath":"r","currentVersion":"1","privilege":0,"x":1})", "application/json", "exactly the members"},
        {R"({"upgradePath":"r","currentVersion":"1","privilege":"0"})", "application/json", "integer"},
        {R"({"upgradePath":"r","currentVersion":"1","privilege":false})", "application/json", "integer"},
        {R"({"upgradePath":"r","currentVersion":"1","privilege":1})", "application/json", "must be 0"},
        {R"({"upgradePath":1,"currentVersion":"1","privilege":0})", "application/json", "string or null"},
        {R"({"upgradePath": "r", "currentVersion": "1", "privilege": 0})", "application/json", "compact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto res = Check(c.body, c.type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // With false as the last argument a parse failure gives a discarded value and no
        // exception, so the is_object check can report it together with the body.
        auto error = ordered_json::parse(res->body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << res->body;
        EXPECT_NE(error["error"].get<std::string>().find(c.errorPart), std::string::npos) << res->body;
    }
    auto recorded = vms->Requests();
    // Refused requests are recorded like good ones, but marked as not valid.
    ASSERT_EQ(recorded.size(), std::size(cases));
    for (const auto& r : recorded) EXPECT_FALSE(r.valid);
}

TEST_F(DevServerTest, EventReceiversKeepAndListWhatTheyGet) {
    ASSERT_EQ(client->Post("/events/analytics", R"({"event":"start"})", "application/json")->status, 200);
    ASSERT_EQ(client->Post("/events/attribution?app=1", "plain text", "text/plain")->status, 200);
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    ASSERT_EQ(client->Post("/sync", std::string("\xff\x00\x01", 3), "application/octet-stream")->status, 200);
    // Changes only the answer: the event posted next gets a 500 but is still stored, which makes
    // four in all below.
    events->SetAnswer("analytics", 500, R"({"code":1})");
    EXPECT_EQ(client->Post("/events/analytics", "{}", "application/json")->status, 500);

    auto all = ordered_json::parse(client->Get("/_events")->body);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]["channel"], "analytics");
    // A JSON body is listed in parsed form, other text under "body", and bytes that are not text
    // as hex under "bodyHex". The query string is kept apart from the channel name.
    EXPECT_EQ(all[0]["json"]["event"], "start");
    EXPECT_EQ(all[1]["channel"], "attribution");
    EXPECT_EQ(all[1]["query"], "app=1");
    EXPECT_EQ(all[1]["body"], "plain text");
    EXPECT_EQ(all[2]["channel"], "attribution-sync");
    EXPECT_EQ(all[2]["bodyHex"], "ff0001");
    // Both analytics events are listed, the one answered with 200 and the one answered with 500.
    EXPECT_EQ(ordered_json::parse(client->Get("/_events?channel=analytics")->body).size(), 2u);
    EXPECT_EQ(events->Events("attribution").at(0).contentType, "text/plain");

    ASSERT_EQ(client->Delete("/_events")->status, 200);
    EXPECT_EQ(client->Get("/_events")->body, "[]");
}

TEST_F(DevServerTest, RefusesJsonNestedDeeperThanTheLimit) {
    // nested(3) gives "[[[]]]", an array three levels deep.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string deep = nested(120 * 1024);  // enough to overflow the stack of a recursive walk
    // The second table row nests exactly to the limit inside an object, and that object adds the
    // one level that makes it too deep. The rest use the very deep text on each path that takes a
    // JSON body.
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/_vms/table", deep},
        {"/_vms/table", R"({"answers":)" + nested(devserver::kMaxJsonDepth) + "}"},
        {"/_faults", deep},
        {"/v1/check", deep},
        {"/events/analytics", deep},
        {"/sync", deep},
    };
    for (const auto& c : cases) {
        auto res = client->Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 400) << c.path;
        EXPECT_NE(res->body.find("deeper than 64 levels"), std::string::npos) << c.path << ": " << res->body;
    }
    // At the limit an event is kept and listed with its parsed form.
    ASSERT_EQ(client->Post("/events/analytics", nested(devserver::kMaxJsonDepth), "application/json")->status, 200);
    auto listed = client->Get("/_events");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->status, 200);
    auto all = ordered_json::parse(listed->body);
    // One entry only: the two events refused above for their depth were not stored.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]["json"].is_array());
    // The request list must still be served after the version check was sent the deep body.
    EXPECT_EQ(client->Get("/_vms/requests")->status, 200);
}

TEST_F(DevServerTest, StoredBodiesThatAreNotUtf8StayListable) {
    // 0xff is never UTF-8; c0 af is an overlong "/"; ed a0 80 a lone surrogate.
    const std::string bad[] = {std::string("\xff\xfe{}", 4), "\xc0\xaf", "\xed\xa0\x80"};
    // Each body is sent three ways: as a check body, inside the content type of a check, and as an
    // event. That leaves two recorded checks and one event per round.
    for (const auto& body : bad) {
        EXPECT_EQ(Check(body)->status, 400);
        EXPECT_EQ(Check("{}", "application/json" + body)->status, 400);
        EXPECT_EQ(client->Post("/events/analytics", body, "text/plain")->status, 200);
    }
    auto requests = client->Get("/_vms/requests");
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->status, 200) << requests->body;
    auto listed = ordered_json::parse(requests->body);
    // Three rounds of two checks. Entries 0 and 1 belong to the first body and entry 2 opens the
    // second round.
    ASSERT_EQ(listed.size(), 6u);
    // The bytes ff fe followed by "{" and "}", so readable characters are written as hex too once
    // any part of the body is not UTF-8.
    EXPECT_EQ(listed[0]["bodyHex"], "fffe7b7d");
    EXPECT_EQ(listed[1]["body"], "{}");
    // A content type has no hex form of its own: its bad bytes become a literal backslash, "x" and
    // two digits, while the rest stays readable.
    EXPECT_EQ(listed[1]["contentType"], "application/json\\xff\\xfe{}");
    EXPECT_EQ(listed[2]["bodyHex"], "c0af");

    auto events = client->Get("/_events");
    ASSERT_TRUE(events);
    ASSERT_EQ(events->status, 200) << events->body;
    auto all = ordered_json::parse(events->body);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["bodyHex"], "c0af");
    EXPECT_EQ(all[2]["bodyHex"], "eda080");
    // The hex form replaces the text member, so a reader can tell from which member is present how
    // the body was stored.
    EXPECT_FALSE(all[1].contains("body"));
}

TEST_F(DevServerTest, AnswerTablesAndFaultsRefuseImpossibleStatusesAndDelays) {
    // Status 0 is refused in an answer table but accepted in a fault, where other values such as
    // 42 and 99999 are refused. In tables 99 and 600 fail while 599 passes. Delays must be neither
    // negative nor huge, though 600 is accepted.
    struct Case {
        const char* path;
        std::string body;
        int status;
    } cases[] = {
        {"/_vms/table", R"({"answers":[{"status":0}]})", 400},
        {"/_vms/table", R"({"answers":[{"status":99}]})", 400},
        {"/_vms/table", R"({"answers":[{"status":600}]})", 400},
        {"/_vms/table", R"({"answers":[{"status":99999}]})", 400},
        {"/_vms/table", R"({"answers":[{"delay":1e308}]})", 400},
        {"/_vms/table", R"({"answers":[{"delay":-1}]})", 400},
        {"/_vms/table", R"({"answers":[{"match":{"currentVersion":"never"},"delay":600},{"status":599}]})", 200},
        {"/_faults", R"({"status":99999})", 400},
        {"/_faults", R"({"status":42})", 400},
        {"/_faults", R"({"delay":1e308})", 400},
        {"/_faults", R"({"stallAfter":0,"stallSeconds":1e9})", 400},
        {"/_faults", R"({"throttle":-5})", 400},
        {"/_faults", R"({"status":"oops"})", 400},
        {"/_faults", R"({"status":0,"delay":0.01,"times":1})", 200},
    };
    for (const auto& c : cases) {
        auto res = client->Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, c.status) << c.path << " " << c.body << ": " << res->body;
    }
    // The refused rows left the accepted table as it was.
    auto answer = Check(R"({"upgradePath":null,"currentVersion":"1","privilege":0})");
    // The first row of the accepted table wants version "never", so version "1" falls through to
    // the second, which has no condition and answers 599. The 600 s delay of the first row is
    // therefore not waited for.
    EXPECT_EQ(answer->status, 599);
}

TEST_F(DevServerTest, RootAnswersWithAnIndexOfThePaths) {
    auto res = client->Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (const char* path : {"/v1/check", "/_vms/table", "/_vms/requests", "/_events", "/events/", "/sync", "/_faults",
                             "/_stats"})
        EXPECT_NE(res->body.find(path), std::string::npos) << path << " missing from\n" << res->body;
    // "sub/inner.txt" exists in the served folder, so its name would show up if the index listed
    // files.
    EXPECT_EQ(res->body.find("inner"), std::string::npos) << "the index is no folder listing";
}

// An address that listens on all interfaces is refused with an exception before anything is
// served.
TEST(DevServerStartTest, RefusesAddressesOffTheLoopback) {
    devserver::DevServer server;
    EXPECT_THROW(server.Start(0, "0.0.0.0"), std::invalid_argument);
}

TEST(DevServerStartTest, RefusesPortsInUseAndOutOfRange) {
    devserver::DevServer first;
    const int port = first.Start();
    devserver::DevServer second;
    try {
        // The first server still holds the port, so this must fail with the address in the message
        // and must not move to another port.
        second.Start(port);
        FAIL() << "a second server bound port " << port;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot bind 127.0.0.1:" + std::to_string(port));
    }
    EXPECT_FALSE(second.IsRunning());
    // Ports end at 65535, so 65536 is the first value past the range. These are argument errors,
    // while a port in use is a runtime error.
    for (int bad : {-1, 65536, 70000}) EXPECT_THROW(second.Start(bad), std::invalid_argument) << bad;
}

// lantern-devserver run as a child with its standard output piped back; killed if a test ends early.
class ServerProgram {
public:
    explicit ServerProgram(std::vector<std::string> args) {
        // The program's own path goes in as argv[0], by convention the program name.
        args.insert(args.begin(), LANTERN_DEVSERVER_BIN);
        std::vector<char*> argv;
        // The pointers refer to the strings in args, so args may not change from here until the
        // spawn is done. The list has to end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes descriptor 1, its standard output, and the
        // read end, which it does not need, is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn returns an error number and does not set a negative result; on failure pid_
        // goes back to 0, which Started reports as false.
        if (posix_spawn(&pid_, LANTERN_DEVSERVER_BIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end; while it stayed open, reading would
        // not reach the end of output after the child exits.
        close(out[1]);
        out_ = out[0];
    }
    ~ServerProgram() {
        if (out_ >= 0) close(out_);
        // Stop sets pid_ to 0, so a child already waited for is not signalled again. The wait
        // after the kill keeps a zombie process from staying behind.
        if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }
    // What the program printed until `until` matches, the output ends or 10 s pass.
    std::string ReadUntil(const std::regex& until) {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searches the whole text collected so far, because a line may arrive split over several
        // reads.
        while (!std::regex_search(text, until) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Polls for 100 ms at most, so the deadline is looked at again even when the program
            // prints nothing.
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0) break;
                text.append(buf, static_cast<std::size_t>(n));
            }
        }
        return text;
    }
    // SIGTERM, then the wait status.
    int Stop() {
        // Call it only after Started has answered true: with pid 0, kill signals the caller's
        // whole process group. The wait has no time limit, so it returns only when the child has
        // ended.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
};

TEST(DevServerProgramTest, ServesAFolderOnAnEphemeralPortAndStopsOnSigterm) {
    httptest::TempDir tmp;
    httptest::WriteFile(tmp.Path() / "hello.txt", "hello from the cdn");
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real number
    // has to be read from the output.
    ServerProgram program({"--port", "0", "--cdn", tmp.Path().string(), "--online-version", "1.2.3"});
    ASSERT_TRUE(program.Started());
    // Waiting for the newline ensures that the port number is complete. The text is kept in a
    // variable because the match results point into it.
    const std::string line = program.ReadUntil(std::regex("\n"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << line;
    int port = std::stoi(m[1].str());
    EXPECT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/hello.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "hello from the cdn");
    EXPECT_EQ(client.Post("/v1/check", "bad", "application/json")->status, 400);
    // The default answer names the catalogs of the version given on the command line.
    auto answer = client.Post("/v1/check", R"({"upgradePath":"release","currentVersion":"0.1.0","privilege":0})",
                              "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(ordered_json::parse(answer->body)["onlineVersion"], "1.2.3");

    int status = program.Stop();
    // Exit code 0 by a normal exit shows that the program handled SIGTERM; a process killed by the
    // signal would fail WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

TEST(DevServerTlsTest, StartFailsNamingAnUnusableCertificateOrKey) {
    testsupport::TestCertificates certs;
    httptest::TempDir tmp;
    const auto& valid = certs.Server(Cert::Valid);
    const auto& other = certs.Server(Cert::Expired);
    const std::string notPem = tmp / "not.pem";
    httptest::WriteFile(notPem, "not a certificate");
    // Each row spoils one part and keeps the other valid, so the error must name the file at
    // fault. In the last row both files are well formed but do not belong together: the key is
    // blamed, and a reason follows the colon.
    struct Case {
        const char* name;
        std::string cert, key, errorPart;
    } cases[] = {
        {"missing certificate", tmp / "none.pem", valid.key, "cannot load the TLS certificate " + (tmp / "none.pem")},
        {"certificate not PEM", notPem, valid.key, "cannot load the TLS certificate " + notPem},
        {"missing key", valid.cert, tmp / "none.key", "cannot load the TLS key " + (tmp / "none.key")},
        {"key of another certificate", valid.cert, other.key, "cannot load the TLS key " + other.key + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devserver::DevServer server;
        server.SetTls(c.cert, c.key);
        try {
            // SetTls accepts the paths without complaint; loading problems surface at Start.
            server.Start();
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
        }
        EXPECT_FALSE(server.IsRunning());
    }
    devserver::DevServer running;
    running.Start();
    // TLS has to be set up before Start. On a running server even a valid pair is refused, as a
    // logic error.
    EXPECT_THROW(running.SetTls(valid.cert, valid.key), std::logic_error);
}

TEST(DevServerProgramTest, ServesHttpsBesideHttpWithTheGivenCertificate) {
    testsupport::TestCertificates certs;
    httptest::TempDir tmp;
    httptest::WriteFile(tmp.Path() / "hello.txt", "hello over tls");
    const auto& server = certs.Server(Cert::Valid);
    ServerProgram program({"--port", "0", "--cdn", tmp.Str(), "--tls-cert", server.cert, "--tls-key", server.key});
    ASSERT_TRUE(program.Started());
    std::smatch plain, tls;
    // Both patterns include the line end, so a port number cut off between two reads cannot match.
    const std::regex plainLine(R"(listening on http://127\.0\.0\.1:(\d+)\n)"),
        tlsLine(R"(listening on https://127\.0\.0\.1:(\d+)\n)");
    // Reading stops at the HTTPS line, and the plain line is then looked for in the same text, so
    // the program has to print it no later than that.
    const std::string text = program.ReadUntil(tlsLine);
    ASSERT_TRUE(std::regex_search(text, tls, tlsLine)) << text;
    ASSERT_TRUE(std::regex_search(text, plain, plainLine)) << text;
    const int tlsPort = std::stoi(tls[1].str()), plainPort = std::stoi(plain[1].str());
    EXPECT_NE(tlsPort, plainPort);

    httplib::SSLClient secure("127.0.0.1", tlsPort);
    // Trusts the test authority and turns verification on, so the request succeeds only if the
    // server presents the given certificate and not just any.
    secure.set_ca_cert_path(certs.CaFile().c_str());
    secure.enable_server_certificate_verification(true);
    auto res = secure.Get("/hello.txt");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "hello over tls");
    // The version service answers over TLS as well, so both ports lead to the same services and
    // not to the files alone.
    EXPECT_EQ(secure.Post("/v1/check", "bad", "application/json")->status, 400);
    EXPECT_EQ(httplib::Client("127.0.0.1", plainPort).Get("/hello.txt")->body, "hello over tls");

    int status = program.Stop();
    // One signal has to end both listeners, again with a normal exit and code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
