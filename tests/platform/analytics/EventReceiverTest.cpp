// The dev server's receivers on the clients' fixed paths and the answer a channel gives.
#include "devserver/EventReceiver.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include "devserver/DevServer.h"

namespace {

// Starts a server with a receiver for each test, so channels begin empty and with their default
// answer.
class EventReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver = &server.Emplace<devserver::EventReceiver>();
        server.Start();
    }
    devserver::DevServer server;
    devserver::EventReceiver* receiver = nullptr;
    // Reads the port at each call, so it may be used only after SetUp has started the server.
    httplib::Client Client() { return httplib::Client("127.0.0.1", server.Port()); }
};

TEST_F(EventReceiverTest, TheClientsFixedPathsStoreUnderTheirChannels) {
    auto c = Client();
    for (const auto& [path, channel] : devserver::EventReceiver::kFixedPaths) {
        SCOPED_TRACE(path);
        auto res = c.Post(path, R"({"p":1})", "application/json");
        // The result is empty when no answer came, so it is checked before it is dereferenced.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        auto events = receiver->Events(std::string(channel));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].path, path);
    }
    // One event for each path in total: no request was stored twice or under a second channel as
    // well.
    EXPECT_EQ(receiver->Events().size(), 4u);
    // "/attribution/gravity" does not swallow "/attribution/gravity/user", nor the other way round.
    EXPECT_EQ(receiver->Events("gravity")[0].path, "/attribution/gravity");
}

// The query names the channel and the status, and the request body becomes the answer's body.
// Other channels keep answering 200.
TEST_F(EventReceiverTest, PutAnswerSetsWhatAChannelAnswers) {
    auto c = Client();
    auto set = c.Put("/_events/answer?channel=adjust&status=503", R"({"busy":true})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    auto res = c.Post("/attribution/adjust", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->body, R"({"busy":true})");
    EXPECT_EQ(c.Post("/analytics/batch", "{}", "application/json")->status, 200);

    struct Row {
        const char* query;
        const char* error;
    };
    // The whole status text must be a number, so "20x" is refused and not read as 20, and 700
    // parses but lies outside the range.
    const Row rows[] = {
        {"?status=200", "channel is missing"},
        {"?channel=adjust", "status is missing"},
        {"?channel=adjust&status=abc", "status \"abc\" is not a number"},
        {"?channel=adjust&status=20x", "status \"20x\" is not a number"},
        {"?channel=adjust&status=700", "status 700 is no HTTP status (100-599)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto bad = c.Put(std::string("/_events/answer") + row.query, "{}", "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
        EXPECT_EQ(nlohmann::json::parse(bad->body)["error"], row.error);
    }
    // The refused requests changed nothing: the channel still answers the 503 set at the start.
    EXPECT_EQ(c.Post("/attribution/adjust", "{}", "application/json")->status, 503);
}

}  // namespace
