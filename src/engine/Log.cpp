/*
 * Sends each log message first to the console, if enabled, then to the subscribers, on the thread
 * that logged it. Write calls handlers from a snapshot of the subscriber list and without holding
 * the list's lock, so a handler may itself log, subscribe or unsubscribe. Unsubscribe drops the
 * entry from the list and then waits for calls in progress on other threads, using a count in each
 * entry and a per-thread record of running handlers.
 */
#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace engine {
namespace {

// One subscription. Calls in progress are counted, so Unsubscribe can wait for them to end.
struct Entry {
    explicit Entry(LogHandler h) : handler(std::move(h)) {}
    LogHandler handler;
    std::atomic<int> active{0};
    std::atomic<bool> removed{false};
};

struct Subscriber {
    LogStream::Id id;
    std::shared_ptr<Entry> entry;
};

// Entries whose handler this thread is running (a handler may log, or unsubscribe itself).
thread_local std::vector<const Entry*> tCalling;

struct LogState {
    std::mutex mutex;
    // Copy-on-write list: writers take a snapshot and call outside the lock.
    std::shared_ptr<const std::vector<Subscriber>> subscribers = std::make_shared<std::vector<Subscriber>>();
    LogStream::Id nextId = 1;
    std::atomic<bool> console{true};
    std::function<void(LogType, const std::string&)> consoleWriter;
    std::mutex consoleMutex;
};

LogState& State() {
    static LogState* state = new LogState();  // lives past static destruction: threads may log at exit
    return *state;
}

void WriteConsole(LogType type, const std::string& text) {
    auto& s = State();
    if (!s.console.load(std::memory_order_relaxed)) return;
    // Held while the writer runs, which keeps output from several threads apart; a writer must
    // therefore not log or replace itself.
    std::lock_guard lock(s.consoleMutex);
    if (s.consoleWriter) {
        s.consoleWriter(type, text);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", ToString(type), text.c_str());
}

}  // namespace

const char* ToString(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

LogStream::Id LogStream::Subscribe(LogHandler handler) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Threads in Write may hold the old list, so it is copied and never changed in place. Copies
    // share the entry, so there is one call count per subscription.
    auto next = std::make_shared<std::vector<Subscriber>>(*s.subscribers);
    Id id = s.nextId++;
    next->push_back({id, std::make_shared<Entry>(std::move(handler))});
    s.subscribers = std::move(next);
    return id;
}

void LogStream::Unsubscribe(Id id) {
    auto& s = State();
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(s.mutex);
        auto next = std::make_shared<std::vector<Subscriber>>();
        for (const auto& sub : *s.subscribers) {
            if (sub.id != id) next->push_back(sub);
            else entry = sub.entry;
        }
        s.subscribers = std::move(next);
    }
    if (!entry) return;
    // No call starts after this; wait for those under way on other threads (writers took their snapshot
    // before the removal), so the handler's captures may go once this returns.
    entry->removed.store(true);
    // Calls this thread is itself inside cannot end before this returns, so they are not waited
    // for. If a handler logs, is entered again and unsubscribes there, own is 2: with one more
    // call on another thread active is 3, and the wait ends at 2.
    const int own = static_cast<int>(std::count(tCalling.begin(), tCalling.end(), entry.get()));
    for (int active = entry->active.load(); active > own; active = entry->active.load()) entry->active.wait(active);
}

std::size_t LogStream::SubscriberCount() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.subscribers->size();
}

void Log::Info(std::string_view message) { Write(LogType::Log, message); }
void Log::Warning(std::string_view message) { Write(LogType::Warning, message); }
void Log::Error(std::string_view message) { Write(LogType::Error, message); }
void Log::Assertion(std::string_view message) { Write(LogType::Assert, message); }

void Log::Exception(const std::exception& error) {
    // typeid on the reference gives the dynamic type, so a derived exception is named as itself.
    Write(LogType::Exception, std::string(typeid(error).name()) + ": " + error.what());
}

void Log::Exception(std::string_view message, std::string_view stackTrace) {
    Write(LogType::Exception, message, stackTrace);
}

void Log::CurrentException(std::string_view where) {
    try {
        // Rethrows the exception being handled, so this must be called within a catch block; with
        // none active, a bare throw ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        Exception(e);
    } catch (...) {
        Exception("non-standard exception " + std::string(where));
    }
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    std::string condition(message);
    std::string trace(stackTrace);
    WriteConsole(type, trace.empty() ? condition : condition + "\n" + trace);

    std::shared_ptr<const std::vector<Subscriber>> subs;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        subs = s.subscribers;
    }
    for (const auto& sub : *subs) {
        Entry& entry = *sub.entry;
        // Counted before removed is read, while Unsubscribe sets removed before reading the count:
        // either this call sees the removal and skips the handler, or Unsubscribe sees the call
        // and waits.
        entry.active.fetch_add(1);
        if (entry.removed.load()) {
            entry.active.fetch_sub(1);
            entry.active.notify_all();
            continue;
        }
        tCalling.push_back(&entry);
        try {
            entry.handler(condition, trace, type);
        } catch (const std::exception& e) {
            // Written straight to stderr, since logging it would call the same handler again.
            std::fprintf(stderr, "[Error] log subscriber threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[Error] log subscriber threw a non-standard exception\n");
        }
        tCalling.pop_back();
        entry.active.fetch_sub(1);
        // Only Unsubscribe waits, and it sets removed first, so without that flag no one needs
        // waking.
        if (entry.removed.load()) entry.active.notify_all();
    }
}

void Log::SetConsoleEnabled(bool enabled) { State().console.store(enabled); }
bool Log::ConsoleEnabled() { return State().console.load(); }

void Log::SetConsoleWriter(std::function<void(LogType, const std::string&)> writer) {
    auto& s = State();
    std::lock_guard lock(s.consoleMutex);
    // An empty writer brings back the stderr output.
    s.consoleWriter = std::move(writer);
}

}  // namespace engine
