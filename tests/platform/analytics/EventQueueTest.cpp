/*
 * Runs the event queue against a local HTTP receiver and checks that records arrive once each, in
 * order, and stay on disk until they are settled. A pushed record goes to memory and to a line
 * file under the test's data folder; a sender posts batches in the background and removes what the
 * receiver has answered for. The tests look at the three places a record can be: the queue's
 * counters, its file and the bodies received. Since sending is asynchronous, they poll with a
 * limit, often one chosen so that only the behaviour under test can meet it.
 */
#include "platform/analytics/EventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AnalyticsTestKit.h"
#include "devserver/DevServer.h"
#include "common/Files.h"
#include "support/LogCapture.h"
#include "support/Net.h"

namespace {

using namespace std::chrono_literals;
using analyticstest::Json;
using analyticstest::WaitFor;
using platform::analytics::EventQueue;
using platform::analytics::QueueOptions;

// Returns the file's non-empty lines. A file that cannot be opened gives an empty result, so a
// check for no lines passes for an emptied file and for a missing one.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

class EventQueueTest : public analyticstest::ReceiverTest {
protected:
    // The name picks the queue file, while the address stays on channel "q" whatever the name is.
    // A test that wants another channel must set the url itself.
    QueueOptions Options(const std::string& name = "q") {
        QueueOptions o;
        o.name = name;
        o.url = server.Url("/events/q");
        return o;
    }
    std::vector<Json> Received() { return analyticstest::Records(*receiver, "q", "records"); }
};

// A thousand records at no more than fifty each need at least twenty bodies. Only the upper bound
// is checked, because a batch may leave with fewer while pushes are still going on.
TEST_F(EventQueueTest, DeliversAThousandRecordsOnceEachInOrderInBatchesOfFifty) {
    EventQueue queue(Options());
    for (int i = 0; i < 1000; ++i) queue.Push(Json{{"n", i}});
    ASSERT_TRUE(WaitFor([&] { return queue.Delivered() == 1000; }, 30)) << queue.Delivered();

    auto bodies = analyticstest::Bodies(*receiver, "q");
    for (const auto& body : bodies) EXPECT_LE(body["records"].size(), 50u);
    auto records = Received();
    ASSERT_EQ(records.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(records[static_cast<std::size_t>(i)]["n"], i);
    EXPECT_EQ(queue.Size(), 0u);
    // Read without a further wait: the file must already be empty by the time the delivered count
    // is full.
    EXPECT_TRUE(Lines(queue.FilePath()).empty());
}

// The age of the oldest record starts the send, and the second push joins the same batch. Nothing
// may arrive by 1.5 s, and the lower bound of 1.9 s leaves a little slack below the two seconds.
TEST_F(EventQueueTest, WaitsTwoSecondsAfterTheOldestRecordUnlessFlushed) {
    EventQueue queue(Options());
    auto start = std::chrono::steady_clock::now();
    queue.Push(Json{{"n", 1}});
    queue.Push(Json{{"n", 2}});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(receiver->Events("q").empty());
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 2; }, 5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    EXPECT_EQ(analyticstest::Bodies(*receiver, "q").size(), 1u);

    queue.Push(Json{{"n", 3}});
    queue.Flush();
    // One second is less than the two-second timer, so only the flush can deliver in time.
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 3; }, 1));
}

// The port is closed at first and gets a server later, so the same address goes from refusing to
// answering without any change to the queue.
TEST_F(EventQueueTest, KeepsRecordsWhileTheReceiverIsDownAndSendsThemWhenItIsUp) {
    int port = testsupport::ClosedPort();
    auto options = Options();
    options.url = "http://127.0.0.1:" + std::to_string(port) + "/events/q";
    EventQueue queue(options);
    for (int i = 0; i < 120; ++i) queue.Push(Json{{"n", i}});
    queue.Flush();
    // Gives the flushed batch time to fail. The failure must leave all 120 records in memory and
    // in the file.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(queue.Size(), 120u);
    EXPECT_EQ(Lines(queue.FilePath()).size(), 120u);

    devserver::DevServer later;
    auto& laterReceiver = later.Emplace<devserver::EventReceiver>();
    later.Start(port);
    // No flush follows the start of the server: the queue's own retry has to find it, and the
    // limit leaves room for several back-off steps.
    ASSERT_TRUE(WaitFor([&] { return queue.Delivered() == 120; }, 15));
    auto records = analyticstest::Records(laterReceiver, "q", "records");
    ASSERT_EQ(records.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(records[static_cast<std::size_t>(i)]["n"], i);
    EXPECT_TRUE(Lines(queue.FilePath()).empty());
}

// The receiver stores a request even when it answers 500, so its events count the tries: one at
// the flush, one about 1 s later and one 2 s after that, some 3 s in all.
TEST_F(EventQueueTest, RetriesAfterOneThenTwoSecondsUntilTheReceiverTakesTheBatch) {
    receiver->SetAnswer("q", 500, R"({"error":"busy"})");
    EventQueue queue(Options());
    queue.Push(Json{{"n", 1}});
    queue.Flush();
    ASSERT_TRUE(WaitFor([&] { return receiver->Events("q").size() == 3; }, 10));
    // The receiver keeps no times: measure the gap from here.
    receiver->Clear();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return receiver->Events("q").size() == 1; }, 10));
    auto gap = std::chrono::steady_clock::now() - t0;
    // The bound lies above the previous step of 2 s and well below 4 s, because t0 is taken
    // slightly after the third try.
    EXPECT_GT(gap, 2500ms) << "the fourth try waits 4 s after the third";
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(Lines(queue.FilePath()).size(), 1u);

    receiver->SetAnswer("q", 200, R"({"code":0})");
    queue.Flush();  // retries at once
    ASSERT_TRUE(WaitFor([&] { return queue.Delivered() == 1; }, 3));
    EXPECT_TRUE(Lines(queue.FilePath()).empty());
}

// A Flush asked while a send waits for its answer is not swallowed when that send fails: the batch goes
// again at once instead of after the back-off.
TEST_F(EventQueueTest, AFlushAskedDuringAFailingSendRetriesAtOnce) {
    // Holds the first request until the test opens the gate and then answers 500; later requests
    // get 200 at once. The call counter is atomic because the test reads it without the mutex.
    struct Gate : devserver::Part {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> calls{0};
        void Register(devserver::DevServer& s) override {
            s.Route("POST", "/gated", [this](const devserver::Request&, devserver::Response& res) {
                if (++calls == 1) {
                    std::unique_lock lock(m);
                    // The predicate covers a gate opened before the wait begins, and the time
                    // limit frees the server's thread if the test ends without opening it.
                    cv.wait_for(lock, 10s, [&] { return open; });
                    res.status = 500;
                } else {
                    res.status = 200;
                }
                res.set_content("{}", "application/json");
            });
        }
    };
    devserver::DevServer gated;
    auto& gate = gated.Emplace<Gate>();
    gated.Start();
    QueueOptions options = Options();
    options.url = gated.Url("/gated");
    // Longer than the ten-second limit below, so a retry that came from the back-off would be too
    // late to pass.
    options.firstRetry = 20s;
    // Declared after the server and therefore destroyed before it.
    EventQueue queue(options);
    queue.Push(Json{{"n", 1}});
    queue.Flush();
    // The second flush must fall inside the first send, so wait until that request has reached the
    // server.
    ASSERT_TRUE(WaitFor([&] { return gate.calls.load() == 1; }, 10));
    queue.Flush();  // the first send is still waiting for its answer
    {
        std::lock_guard lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    EXPECT_TRUE(WaitFor([&] { return queue.Delivered() == 1; }, 10)) << "the flush waited out the back-off";
    EXPECT_EQ(gate.calls.load(), 2);
}

// A 2xx answer removes the batch as delivered. A 4xx answer drops it with one error line, except
// 408 and 429, which keep it for another try just as the 5xx answers do.
TEST_F(EventQueueTest, AnswerStatusDecidesBetweenRemovingKeepingAndDropping) {
    struct Row {
        int status;
        bool kept;
        bool errorLine;
    };
    const Row rows[] = {{200, false, false}, {204, false, false}, {400, false, true}, {404, false, true},
                        {413, false, true},  {408, true, false},  {429, true, false}, {500, true, false},
                        {503, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        // Each status has its own channel and its own queue file; otherwise the records kept after
        // 408 would be loaded again by the queue of the next row.
        std::string name = "s" + std::to_string(row.status);
        receiver->SetAnswer(name, row.status, "{}");
        testsupport::LogCapture log;
        auto options = Options(name);
        options.url = server.Url("/events/" + name);
        EventQueue queue(options);
        queue.Push(Json{{"a", 1}});
        queue.Push(Json{{"a", 2}});
        queue.Flush();
        ASSERT_TRUE(WaitFor([&] { return receiver->Events(name).size() == 1; }, 5));
        // A kept batch is counted in neither total, while a settled one adds its two records to
        // one of them. The drop count further down tells refused from delivered.
        if (row.kept) ASSERT_TRUE(WaitFor([&] { return queue.Size() == 2u; }, 2));
        else ASSERT_TRUE(WaitFor([&] { return queue.Delivered() + queue.Dropped() == 2u; }, 2));
        EXPECT_EQ(Lines(queue.FilePath()).size(), row.kept ? 2u : 0u);
        auto errors = log.Texts(engine::LogType::Error);
        if (row.errorLine) {
            // The error is logged once for the batch of two, not once for each record.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "[EventQueue] dropped 2 record(s): the receiver answered HTTP " +
                                     std::to_string(row.status));
            EXPECT_EQ(queue.Dropped(), 2u);
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(EventQueueTest, CredentialsTravelInHeadersOnly) {
    testsupport::LogCapture log;
    auto options = Options();
    options.headers = {{"App-Token", "secret-token-1234"}};
    EventQueue queue(options);
    // Verbose mode logs the send, so the search for the token below has a line about this very
    // request to look at.
    queue.SetVerbose(true);
    queue.Push(Json{{"n", 1}});
    // Push has written the record by the time it returns, so this looks at a file with content and
    // not at one already emptied by delivery.
    EXPECT_EQ(common::ReadWholeFile(queue.FilePath()).find("secret"), std::string::npos);
    queue.Flush();
    ASSERT_TRUE(WaitFor([&] { return queue.Delivered() == 1; }));
    auto events = receiver->Events("q");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(analyticstest::Header(events[0], "App-Token"), "secret-token-1234");
    EXPECT_EQ(events[0].body.find("secret"), std::string::npos);
    EXPECT_EQ(events[0].contentType, "application/json");
    for (const auto& line : log.Texts()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_TRUE(log.Has(engine::LogType::Log, "[EventQueue] sent 1 record(s): HTTP 200"));
}

// With room for five, pushing 0 to 8 drops 0 to 3 and keeps 4 to 8. The four drops share one
// warning.
TEST_F(EventQueueTest, KeepsAtMostCapacityDroppingTheOldestWithOneWarning) {
    testsupport::LogCapture log;
    auto options = Options();
    options.url = "";
    options.capacity = 5;
    {
        // The scope ends this queue before the next one opens the same file.
        EventQueue queue(options);
        for (int i = 0; i < 9; ++i) queue.Push(Json{{"n", i}});
        EXPECT_EQ(queue.Size(), 5u);
        EXPECT_EQ(queue.Dropped(), 4u);
    }
    auto warnings = log.Texts(engine::LogType::Warning);
    // Counts only the warnings about dropping, so a warning of another kind does not upset the
    // test.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](auto& w) { return w.find("the oldest are dropped") != std::string::npos; }),
              1);

    // The file may hold the dropped ones until it is rewritten; a new queue keeps the newest five.
    options.url = server.Url("/events/q");
    EventQueue again(options);
    EXPECT_EQ(again.Size(), 5u);
    ASSERT_TRUE(again.FlushAndWait(5s));
    auto records = Received();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front()["n"], 4);
    EXPECT_EQ(records.back()["n"], 8);
}

// FlushAndWait returns false when its time passes with records still kept. Repeated flushes must
// neither lose a record nor repeat the warning.
TEST_F(EventQueueTest, WithoutAnAddressKeepsEverythingAndWarnsOnce) {
    testsupport::LogCapture log;
    auto options = Options();
    options.url = "";
    EventQueue queue(options);
    for (int i = 0; i < 60; ++i) queue.Push(Json{{"n", i}});
    queue.Flush();
    EXPECT_FALSE(queue.FlushAndWait(300ms));
    queue.Flush();
    EXPECT_FALSE(queue.FlushAndWait(100ms));
    EXPECT_EQ(queue.Size(), 60u);
    EXPECT_EQ(Lines(queue.FilePath()).size(), 60u);
    ASSERT_TRUE(WaitFor([&] { return log.Has(engine::LogType::Warning, "[EventQueue] no receiver address"); }, 2));
    // Leaves time for a second warning to show up before they are counted.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log.Texts(engine::LogType::Warning).size(), 1u);

    queue.SetTarget(server.Url("/events/q"), {});
    // Sixty records exceed one batch of fifty, so true here means that at least two sends were
    // finished.
    ASSERT_TRUE(queue.FlushAndWait(5s));
    EXPECT_EQ(Received().size(), 60u);
}

// Turning sending off outranks a flush: the wait times out and nothing reaches the receiver. The
// record then goes out once sending is on again.
TEST_F(EventQueueTest, SendingOffKeepsRecordsUntilItIsOnAgain) {
    EventQueue queue(Options());
    queue.SetSending(false);
    queue.Push(Json{{"n", 1}});
    EXPECT_FALSE(queue.FlushAndWait(300ms));
    EXPECT_TRUE(receiver->Events("q").empty());
    queue.SetSending(true);
    EXPECT_TRUE(queue.FlushAndWait(3s));
    EXPECT_EQ(Received().size(), 1u);
}

// The push after the clear checks that the file is still usable and that none of the old lines
// come back with the new one.
TEST_F(EventQueueTest, ClearEmptiesMemoryAndFile) {
    auto options = Options();
    options.url = "";
    EventQueue queue(options);
    for (int i = 0; i < 3; ++i) queue.Push(Json{{"n", i}});
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(Lines(queue.FilePath()).empty());
    queue.Push(Json{{"n", 9}});
    ASSERT_EQ(Lines(queue.FilePath()).size(), 1u);
    EXPECT_EQ(Json::parse(Lines(queue.FilePath())[0])["n"], 9);
}

// Pushing must cost the caller no network time, even while the sender is stuck in a request.
TEST_F(EventQueueTest, ACallerNeverWaitsOnAStalledReceiver) {
    // A listener that never answers: the sender's POST hangs, pushes must not.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one, which getsockname reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes connections into the backlog without an accept, so the client connects
    // and then waits for an answer that never comes.
    ASSERT_EQ(listen(fd, 16), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    auto options = Options();
    options.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/events/q";
    // Starts the first POST on the push itself instead of two seconds later, so the sender is
    // already stuck when the 500 pushes begin.
    options.sendAtOnce = true;
    {
        EventQueue queue(options);
        queue.Push(Json{{"n", 0}});
        std::this_thread::sleep_for(100ms);  // the first POST is under way
        auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= 500; ++i) queue.Push(Json{{"n", i}});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        // Record 0 still counts while its request is unanswered: 1 + 500 = 501.
        EXPECT_EQ(queue.Size(), 501u);
        auto stopStart = std::chrono::steady_clock::now();
        // Stop must give up on the hanging request soon after its limit instead of waiting for the
        // answer.
        queue.Stop(300ms);
        EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 2s);
    }
    close(fd);
}

// The file is written by hand before the queue opens it: two whole lines and a third that lacks
// both its end and its newline. The first two must load.
TEST_F(EventQueueTest, SkipsATornLastLineWithOneWarning) {
    std::filesystem::create_directories(data.Path() / "analytics");
    {
        std::ofstream out(QueueFile("q"), std::ios::binary);
        out << R"({"n":0})" << "\n" << R"({"n":1})" << "\n" << R"({"n":2,"cut)";
    }
    testsupport::LogCapture log;
    EventQueue queue(Options());
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(log.Texts(engine::LogType::Warning), std::vector<std::string>{"[EventQueue] q.jsonl: skipped a torn last line"});
    // Rewritten at once: a new line cannot be glued to the torn one.
    queue.SetSending(false);
    // Sending is switched off so that the lines stay in the file to be counted: 0, 1 and the new
    // 3.
    queue.Push(Json{{"n", 3}});
    auto lines = Lines(queue.FilePath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Json::parse(lines[2])["n"], 3);
}

// The child writes to this test's data folder and is killed while pushing, and a queue in this
// process then takes over the file it left.
TEST_F(EventQueueTest, AChildKilledMidQueueLeavesRecordsThatTheNextRunDelivers) {
    auto child = analyticstest::StartChild({"queue-writer", data.Str()});
    ASSERT_TRUE(analyticstest::WaitForLine(child, "pushing"));
    std::this_thread::sleep_for(50ms);
    analyticstest::KillChild(child);

    // A write cut short by the kill: the last line may be torn; make sure one is.
    std::string file = QueueFile("killed");
    std::size_t whole = 0;
    {
        std::string text = common::ReadWholeFile(file);
        // Cuts the text after its last newline. If there is none, rfind gives npos, npos + 1 wraps
        // to 0 and the whole text goes.
        if (!text.empty() && text.back() != '\n') text.erase(text.rfind('\n') + 1);
        whole = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Adds the start of a record with no newline, so a torn line is there wherever the kill
        // happened to land.
        out << text << R"({"seq":)";
    }
    // Makes sure the leftover fills more than four batches, so delivery is tested across batch
    // borders.
    ASSERT_GT(whole, 200u);

    testsupport::LogCapture log;
    auto options = Options("killed");
    EventQueue queue(options);
    const std::size_t loaded = queue.Size();
    // At most 10000 records are loaded, however many whole lines the child left.
    EXPECT_EQ(loaded, std::min<std::size_t>(whole, 10000));
    EXPECT_TRUE(log.Has(engine::LogType::Warning, "[EventQueue] killed.jsonl: skipped a torn last line"));
    ASSERT_TRUE(WaitFor([&] { return queue.Delivered() == loaded; }, 60));
    auto records = Received();
    ASSERT_EQ(records.size(), loaded);
    EXPECT_TRUE(Lines(queue.FilePath()).empty());
    // Once each and in order: the newest `kept` of a contiguous run.
    int first = records.front()["seq"];
    for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i]["seq"], first + static_cast<int>(i));
    // The last number must be whole - 1, which shows that the newest records were kept. With 12000
    // whole lines, 10000 load, first is 2000 and 2000 + 10000 = 12000.
    EXPECT_EQ(first + static_cast<int>(records.size()), static_cast<int>(whole));
}

// The name becomes part of a file path, so the constructor refuses empty names, names with a
// separator and names that start with a dot.
TEST_F(EventQueueTest, RefusesANameThatIsNoPortableFileName) {
    for (std::string name : {"", "../x", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        auto options = Options();
        options.name = name;
        EXPECT_THROW(EventQueue{options}, common::ArgumentError);
    }
}

}  // namespace
