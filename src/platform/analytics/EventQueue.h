#pragma once
// A persisted queue of JSON records with one sender thread that POSTs them in batches.
//
//   EventQueue queue({.name = "adjust", .url = base + "/attribution/adjust", .headers = {{"App-Token", t}},
//                     .makeBody = [](std::span<const Json> records) { ... }});
//   queue.Push(record);                 // memory + one line of <persistent-data>/analytics/adjust.jsonl
//
// Rules:
//  1. Push keeps the record in memory and appends it as one JSON line to the queue's file before it returns;
//     it never waits on the network. The file is read back when a queue of the same name is made again: a last
//     line that does not parse (a write cut short) is skipped with one warning, as is any other bad line.
//  2. The sender POSTs at most batchSize records at a time: when batchSize wait, maxDelay after the oldest
//     waiting record arrived, or at once after Flush (sendAtOnce: after every Push).
//  3. A 2xx answer removes the batch: the file is rewritten without it (temp file, fsync, rename); while more
//     batches are due, the batches answered within 250 ms share one rewrite (a crash in between sends them
//     again: delivery is at least once). Delivered() counts a record once the file no longer holds it. No answer,
//     408, 429, 5xx (and any other status that is not a 4xx): the batch stays and is retried after 1, 2, 4 ...
//     up to 60 s (reset by a success; Flush retries at once). Any other 4xx: the batch is dropped with one error
//     line naming the count and the status.
//  4. At most capacity records are kept; a Push beyond drops the oldest, with one warning per run of drops.
//  5. Headers (credentials) go with each request only: never into the file, never into a log line.
//  6. An empty url keeps every record and sends nothing, with one warning.
// Threads: every method may be called from any thread. Answers of RunOnSender tasks run on the sender thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/WebRequest.h"

namespace platform::analytics {

using Json = nlohmann::ordered_json;

namespace detail {
struct QueueState;
}

struct QueueOptions {
    // File name without ".jsonl"; a portable name ([A-Za-z0-9._-]) or common::ArgumentError.
    std::string name;
    // Full address the batches are POSTed to.
    std::string url;
    platform::http::Headers headers;
    // The body of one POST from its records; default: {"records": [...]}.
    std::function<std::string(std::span<const Json> records)> makeBody;
    std::string contentType = "application/json";
    std::size_t batchSize = 50;
    std::chrono::milliseconds maxDelay{2000};
    std::size_t capacity = 10000;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{60000};
    // Longest time one POST may take.
    std::chrono::milliseconds requestTimeout{10000};
    // Send after every Push (debug run modes).
    bool sendAtOnce = false;
    // Folder of the queue file; default <App::PersistentDataPath()>/analytics.
    std::string folder;
    // Prefix of the queue's log lines ("[Analytics]").
    std::string logTag = "[EventQueue]";
};

class EventQueue {
public:
    // Reads the queue's file (rule 1) and starts the sender. Throws common::IoError when the folder or file
    // cannot be made or opened.
    explicit EventQueue(QueueOptions options);
    // Stops the sender (no flush); records stay in the file.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void Push(Json record);
    // Asks the sender to send everything waiting now, without waiting for it.
    void Flush();
    // Flushes and waits until nothing is waiting or `limit` passed; true when nothing is left. Not from the
    // sender thread.
    bool FlushAndWait(std::chrono::milliseconds limit);
    // Drops every record, in memory and in the file.
    void Clear();
    // Off: records are kept and not sent until it is on again (default on).
    void SetSending(bool on);
    bool Sending() const;
    // A new address (and headers) for later batches.
    void SetTarget(std::string url, platform::http::Headers headers);
    // Records waiting (sent or not yet).
    std::size_t Size() const;
    // Records delivered (2xx) and dropped (4xx, capacity) since the queue was made.
    std::uint64_t Delivered() const;
    std::uint64_t Dropped() const;
    // On: one info line per batch sent (count, status), never the headers.
    void SetVerbose(bool on);
    // Runs fn on the sender thread, between batches (tasks still waiting at Stop are dropped).
    void RunOnSender(std::function<void()> fn);
    // At quit: one flush of at most `limit`, then the sender stops; Push still keeps records in the file.
    void Stop(std::chrono::milliseconds limit);
    const std::string& Name() const;
    std::string FilePath() const;

    // Every queue alive in the process: flushes them all for at most `limit` in total and returns the records
    // still waiting; KeptAll counts them without flushing.
    static std::size_t FlushAll(std::chrono::milliseconds limit);
    static std::size_t KeptAll();
    // FlushAll, then every sender stops. Runs as engine::App's quit listener (2 s), registered by the first queue.
    static void StopAll(std::chrono::milliseconds limit);

private:
    std::shared_ptr<detail::QueueState> state_;
};

}  // namespace platform::analytics
