#include "platform/analytics/EventQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/Error.h"
#include "common/JsonText.h"
#include "common/SafeName.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace platform::analytics {
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::string DefaultBody(std::span<const Json> records) {
    Json body = Json::object();
    body["records"] = Json::array();
    for (const auto& r : records) body["records"].push_back(r);
    return body.dump();
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Copies count bytes of in from offset to the end of out.
bool CopyBytes(int in, std::uint64_t offset, std::uint64_t count, int out) {
    char buf[1 << 16];
    auto at = static_cast<off_t>(offset);
    while (count > 0) {
        ssize_t n = ::pread(in, buf, std::min<std::uint64_t>(count, sizeof buf), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // the file is shorter than its records say
            return false;
        }
        if (!WriteAll(out, std::string_view(buf, static_cast<std::size_t>(n)))) return false;
        at += n;
        count -= static_cast<std::uint64_t>(n);
    }
    return true;
}

void FsyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

enum class Outcome { Delivered, Retry, Drop };

Outcome Classify(long status) {
    if (status >= 200 && status < 300) return Outcome::Delivered;
    if (status >= 400 && status < 500 && status != 408 && status != 429) return Outcome::Drop;
    return Outcome::Retry;  // no answer, 408, 429, 5xx and anything else
}

}  // namespace

struct detail::QueueState {
    QueueOptions opt;
    fs::path path;
    fs::path tempPath;

    mutable std::mutex m;
    std::condition_variable wake;     // the sender
    std::condition_variable changed;  // FlushAndWait
    struct Entry {
        std::uint64_t seq;
        std::uint64_t pos;  // where its line starts, in the stream of every byte ever appended to the file
        std::shared_ptr<const Json> record;  // shared: a batch takes it without a copy under the lock
        SteadyClock::time_point at;
    };
    std::deque<Entry> entries;
    std::uint64_t nextSeq = 1;
    std::uint64_t generation = 0;  // bumped by Clear
    // The file holds the stream's bytes [fileBase, fileEnd). Records only ever leave from the front, so the
    // waiting ones are always the file's tail from entries.front().pos on.
    std::uint64_t fileBase = 0;
    std::uint64_t fileEnd = 0;
    bool compactWanted = false;
    int fd = -1;
    bool writeFailed = false;

    bool sending = true;
    bool stop = false;
    bool flushWanted = false;
    std::uint64_t flushRequests = 0;  // counts the flushes asked for; one asked during a send outlives its failure
    bool inFlight = false;
    bool verbose = false;
    bool emptyUrlWarned = false;
    bool dropWarned = false;
    std::optional<SteadyClock::time_point> retryAt;
    std::chrono::milliseconds backoff{0};
    std::optional<SteadyClock::time_point> flushDeadline;
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;
    // Records answered but still in the file: one rewrite covers the batches of a burst.
    std::optional<SteadyClock::time_point> removalSince;
    std::uint64_t pendingDelivered = 0;
    std::uint64_t pendingDropped = 0;
    std::deque<std::function<void()>> tasks;
    std::thread sender;
    bool senderDone = false;

    void Open();
    void Load();
    void AppendLocked(const std::string& line);
    bool WriteFromMemory();
    bool RewriteAll(std::unique_lock<std::mutex>& lock);
    void Run();
    void SendBatch(std::unique_lock<std::mutex>& lock);
    bool BatchDue(SteadyClock::time_point now) const;
    void PersistRemoval(std::unique_lock<std::mutex>& lock);
    bool Settled() const { return (entries.empty() && !removalSince) || senderDone || !sending || opt.url.empty(); }
};

// Longest time answered records may stay in the file while more batches go out.
constexpr std::chrono::milliseconds kRemovalWindow{250};

namespace {

std::mutex& RegistryMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<std::weak_ptr<detail::QueueState>>& Registry() {
    static auto* r = new std::vector<std::weak_ptr<detail::QueueState>>();
    return *r;
}

std::vector<std::shared_ptr<detail::QueueState>> Alive() {
    std::lock_guard lock(RegistryMutex());
    std::vector<std::shared_ptr<detail::QueueState>> out;
    auto& r = Registry();
    r.erase(std::remove_if(r.begin(), r.end(), [](auto& w) { return w.expired(); }), r.end());
    for (auto& w : r)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

}  // namespace

void detail::QueueState::Open() {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw common::IoError(fmt::format("cannot open the queue file {}: {}", path.string(), std::strerror(errno)));
}

void detail::QueueState::Load() {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::size_t pos = 0, badLines = 0;
    bool torn = false;
    auto dueAt = SteadyClock::now() - opt.maxDelay;
    while (pos < all.size()) {
        auto end = all.find('\n', pos);
        bool last = end == std::string::npos || end + 1 == all.size();
        std::size_t start = pos;
        std::string_view line(all.data() + pos, (end == std::string::npos ? all.size() : end) - pos);
        pos = end == std::string::npos ? all.size() : end + 1;
        if (line.empty()) continue;
        Json record = common::ParseJson<Json>(line, false);
        if (record.is_discarded() || !record.is_object()) {
            if (last) torn = true;
            else ++badLines;
            continue;
        }
        entries.push_back({nextSeq++, start, std::make_shared<const Json>(std::move(record)), dueAt});
    }
    fileEnd = all.size();
    std::size_t overCapacity = 0;
    while (entries.size() > opt.capacity) {
        entries.pop_front();
        ++overCapacity;
    }
    if (torn)
        engine::Log::Warning(fmt::format("{} {}: skipped a torn last line", opt.logTag, path.filename().string()));
    if (badLines)
        engine::Log::Warning(
            fmt::format("{} {}: skipped {} unreadable line(s)", opt.logTag, path.filename().string(), badLines));
    if (overCapacity)
        engine::Log::Warning(fmt::format("{} {}: {} record(s) over the limit of {} dropped, oldest first", opt.logTag,
                                         path.filename().string(), overCapacity, opt.capacity));
    // Bad lines may sit between good ones: write the good ones afresh (a torn end must not meet the next line).
    if (torn || badLines) WriteFromMemory();
    else if (overCapacity) compactWanted = true;
}

// The waiting records as fresh lines (before the sender starts): temp file, fsync, rename.
bool detail::QueueState::WriteFromMemory() {
    std::string bulk;
    std::vector<std::uint64_t> positions;
    for (const auto& e : entries) {
        positions.push_back(bulk.size());
        bulk += e.record->dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    int tmp = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = tmp >= 0 && WriteAll(tmp, bulk) && ::fsync(tmp) == 0;
    if (tmp >= 0) ::close(tmp);
    if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        engine::Log::Error(fmt::format("{} cannot rewrite the queue file {}: {}", opt.logTag, path.string(),
                                       std::strerror(errno)));
        ::unlink(tempPath.c_str());
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].pos = positions[i];
    fileBase = 0;
    fileEnd = bulk.size();
    FsyncFolder(path.parent_path());
    return true;
}

void detail::QueueState::AppendLocked(const std::string& line) {
    if (fd >= 0 && WriteAll(fd, line)) {
        fileEnd += line.size();
        return;
    }
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) fileEnd = fileBase + static_cast<std::uint64_t>(st.st_size);
    if (!writeFailed) {
        writeFailed = true;
        engine::Log::Error(fmt::format("{} cannot write the queue file {}: {}", opt.logTag, path.string(),
                                       std::strerror(errno)));
    }
}

// Copies the file's tail of waiting records to a temp file, fsyncs it and renames it over the queue file. The bulk
// is copied without the lock; bytes appended meanwhile follow under it before the rename. False when it failed
// (the old file stays).
bool detail::QueueState::RewriteAll(std::unique_lock<std::mutex>& lock) {
    compactWanted = false;
    const std::uint64_t from = entries.empty() ? fileEnd : entries.front().pos;
    const std::uint64_t to = fileEnd;
    const std::uint64_t base = fileBase;
    const std::uint64_t gen = generation;
    lock.unlock();
    int src = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int tmp = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = src >= 0 && tmp >= 0 && CopyBytes(src, from - base, to - from, tmp) && ::fsync(tmp) == 0;
    int err = errno;
    lock.lock();
    // Bytes appended meanwhile: copy the bulk of them without the lock too, so that Push waits for little.
    std::uint64_t copied = to;
    for (int round = 0; ok && gen == generation && fileEnd - copied > (64u << 10) && round < 4; ++round) {
        std::uint64_t upTo = fileEnd;
        lock.unlock();
        ok = CopyBytes(src, copied - base, upTo - copied, tmp);
        err = errno;
        lock.lock();
        copied = upTo;
    }
    if (gen != generation) {
        // Cleared meanwhile (the copy may have met the truncated end): the file holds no answered record now.
        if (src >= 0) ::close(src);
        if (tmp >= 0) ::close(tmp);
        ::unlink(tempPath.c_str());
        return true;
    }
    if (ok) ok = CopyBytes(src, copied - base, fileEnd - copied, tmp);
    if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) err = errno;
    if (src >= 0) ::close(src);
    if (tmp >= 0) ::close(tmp);
    if (!ok) {
        ::unlink(tempPath.c_str());
        engine::Log::Error(fmt::format("{} cannot rewrite the queue file {}: {}", opt.logTag, path.string(),
                                       std::strerror(err)));
        return false;
    }
    fileBase = from;
    if (fd >= 0) ::close(fd);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    writeFailed = false;
    lock.unlock();
    FsyncFolder(path.parent_path());
    lock.lock();
    return true;
}

bool detail::QueueState::BatchDue(SteadyClock::time_point now) const {
    if (entries.empty() || !sending || opt.url.empty()) return false;
    if (retryAt && now < *retryAt && !flushWanted) return false;
    return flushWanted || entries.size() >= opt.batchSize || now >= entries.front().at + opt.maxDelay;
}

void detail::QueueState::PersistRemoval(std::unique_lock<std::mutex>& lock) {
    if (!removalSince) return;
    std::uint64_t d = pendingDelivered, dr = pendingDropped;
    RewriteAll(lock);
    pendingDelivered -= d;
    pendingDropped -= dr;
    delivered += d;
    dropped += dr;
    removalSince.reset();
    changed.notify_all();
}

void detail::QueueState::SendBatch(std::unique_lock<std::mutex>& lock) {
    std::size_t n = std::min(entries.size(), opt.batchSize);
    std::vector<std::shared_ptr<const Json>> taken;
    taken.reserve(n);
    for (std::size_t i = 0; i < n; ++i) taken.push_back(entries[i].record);
    std::uint64_t lastSeq = entries[n - 1].seq;
    std::string url = opt.url;
    auto headers = opt.headers;
    auto timeout = opt.requestTimeout;
    if (flushDeadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*flushDeadline - SteadyClock::now());
        timeout = std::clamp(left, std::chrono::milliseconds(100), timeout);
    }
    inFlight = true;
    const std::uint64_t flushesBefore = flushRequests;
    lock.unlock();

    std::vector<Json> batch;
    batch.reserve(n);
    for (const auto& r : taken) batch.push_back(*r);
    long status = 0;
    std::string error;
    try {
        std::string body = opt.makeBody ? opt.makeBody(batch) : DefaultBody(batch);
        auto request = platform::http::WebRequest::Post(url, std::move(body), opt.contentType);
        for (const auto& [name, value] : headers) request.SetRequestHeader(name, value);
        double seconds = static_cast<double>(timeout.count()) / 1000.0;
        request.SetTimeout(seconds);
        request.SetConnectTimeout(std::min(seconds, 5.0));
        request.SendAndWait();
        status = request.ResponseCode();
        error = request.Error();
    } catch (...) {
        error = common::ExceptionText(std::current_exception());
    }

    lock.lock();
    inFlight = false;
    Outcome outcome = Classify(status);
    if (verbose)
        engine::Log::Info(fmt::format("{} sent {} record(s): {}", opt.logTag, n,
                                      status ? fmt::format("HTTP {}", status) : "no answer (" + error + ")"));
    if (outcome == Outcome::Retry) {
        backoff = backoff.count() == 0 ? opt.firstRetry : std::min(backoff * 2, opt.maxRetry);
        retryAt = SteadyClock::now() + backoff;
        // The failed send served the flushes asked before it; one asked while it ran retries at once.
        if (flushRequests == flushesBefore) flushWanted = false;
        if (compactWanted) RewriteAll(lock);
        return;
    }
    std::size_t removed = 0;
    while (!entries.empty() && entries.front().seq <= lastSeq) {
        entries.pop_front();
        ++removed;
    }
    if (outcome == Outcome::Delivered) {
        pendingDelivered += removed;
    } else {
        pendingDropped += removed;
        engine::Log::Error(fmt::format("{} dropped {} record(s): the receiver answered HTTP {}", opt.logTag, n, status));
    }
    backoff = std::chrono::milliseconds(0);
    retryAt.reset();
    if (entries.size() < opt.capacity) dropWarned = false;
    if (entries.empty()) flushWanted = false;
    auto now = SteadyClock::now();
    if (!removalSince) removalSince = now;
    if (!BatchDue(now) || now - *removalSince >= kRemovalWindow) PersistRemoval(lock);
}

void detail::QueueState::Run() {
    std::unique_lock lock(m);
    while (!stop) {
        if (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                engine::Log::CurrentException(opt.logTag + " in a sender task");
            }
            lock.lock();
            continue;
        }
        auto now = SteadyClock::now();
        if (removalSince && !BatchDue(now)) {
            PersistRemoval(lock);
            continue;
        }
        if (compactWanted && !inFlight) {
            RewriteAll(lock);
            continue;
        }
        if (entries.empty() || !sending || opt.url.empty()) {
            if (!entries.empty() && sending && opt.url.empty() && !emptyUrlWarned) {
                emptyUrlWarned = true;
                engine::Log::Warning(fmt::format("{} no receiver address: {} record(s) kept, not sent", opt.logTag,
                                                 entries.size()));
            }
            flushWanted = false;
            changed.notify_all();
            wake.wait(lock);
            continue;
        }
        if (retryAt && now < *retryAt && !flushWanted) {
            wake.wait_until(lock, *retryAt);
            continue;
        }
        auto dueAt = entries.front().at + opt.maxDelay;
        if (!flushWanted && entries.size() < opt.batchSize && now < dueAt) {
            wake.wait_until(lock, dueAt);
            continue;
        }
        SendBatch(lock);
        changed.notify_all();
    }
    PersistRemoval(lock);
    senderDone = true;
    changed.notify_all();
}

EventQueue::EventQueue(QueueOptions options) : state_(std::make_shared<detail::QueueState>()) {
    auto& s = *state_;
    if (!common::IsSafeName(options.name, {.maxLength = 200, .portableOnly = true, .leadingDot = false}))
        throw common::ArgumentError("queue name \"" + options.name + "\" is not a portable file name");
    if (options.batchSize == 0) options.batchSize = 1;
    if (options.capacity == 0) options.capacity = 1;
    s.opt = std::move(options);
    fs::path folder = s.opt.folder.empty() ? fs::path(engine::App::PersistentDataPath()) / "analytics" : fs::path(s.opt.folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw common::IoError(fmt::format("cannot make the queue folder {}: {}", folder.string(), ec.message()));
    s.path = folder / (s.opt.name + ".jsonl");
    s.tempPath = folder / (s.opt.name + ".jsonl.tmp");
    s.Load();
    s.Open();
    if (s.compactWanted) {
        std::unique_lock lock(s.m);
        s.RewriteAll(lock);
    }
    {
        std::lock_guard lock(RegistryMutex());
        static bool quitHook = false;
        if (!std::exchange(quitHook, true))
            engine::App::AddQuitListener([] { EventQueue::StopAll(std::chrono::milliseconds(2000)); });
        Registry().push_back(state_);
    }
    s.sender = std::thread([state = state_] { state->Run(); });
}

EventQueue::~EventQueue() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.m);
        s.stop = true;
        s.tasks.clear();
    }
    s.wake.notify_all();
    if (s.sender.joinable()) {
        if (s.sender.get_id() == std::this_thread::get_id()) s.sender.detach();
        else s.sender.join();
    }
    std::lock_guard lock(s.m);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

void EventQueue::Push(Json record) {
    auto& s = *state_;
    std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    auto shared = std::make_shared<const Json>(std::move(record));
    bool warnDrop = false, notify = false;
    {
        std::lock_guard lock(s.m);
        if (s.entries.size() >= s.opt.capacity) {
            s.entries.pop_front();
            ++s.dropped;
            s.compactWanted = s.compactWanted || s.dropped % std::max<std::size_t>(1, s.opt.capacity / 10) == 0;
            if (!s.dropWarned) warnDrop = s.dropWarned = true;
        }
        std::uint64_t pos = s.fileEnd;
        s.AppendLocked(line);
        s.entries.push_back({s.nextSeq++, pos, std::move(shared), SteadyClock::now()});
        if (s.opt.sendAtOnce) {
            s.flushWanted = true;
            ++s.flushRequests;
        }
        notify = s.opt.sendAtOnce || s.entries.size() == s.opt.batchSize || s.entries.size() == 1;
    }
    if (warnDrop)
        engine::Log::Warning(fmt::format("{} more than {} records waiting: the oldest are dropped", s.opt.logTag,
                                         s.opt.capacity));
    if (notify) s.wake.notify_all();
}

void EventQueue::Flush() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.m);
        s.flushWanted = true;
        ++s.flushRequests;
    }
    s.wake.notify_all();
}

bool EventQueue::FlushAndWait(std::chrono::milliseconds limit) {
    auto& s = *state_;
    auto deadline = SteadyClock::now() + limit;
    std::unique_lock lock(s.m);
    s.flushWanted = true;
    ++s.flushRequests;
    s.flushDeadline = deadline;
    s.wake.notify_all();
    s.changed.wait_until(lock, deadline, [&] { return s.Settled(); });
    s.flushDeadline.reset();
    return s.entries.empty();
}

void EventQueue::Clear() {
    auto& s = *state_;
    std::lock_guard lock(s.m);
    s.dropped += s.entries.size();
    s.entries.clear();
    ++s.generation;
    s.dropWarned = false;
    if (s.fd >= 0 && ::ftruncate(s.fd, 0) != 0)
        engine::Log::Error(fmt::format("{} cannot empty the queue file {}", s.opt.logTag, s.path.string()));
    s.fileBase = s.fileEnd;
    s.changed.notify_all();
}

void EventQueue::SetSending(bool on) {
    auto& s = *state_;
    {
        std::lock_guard lock(s.m);
        s.sending = on;
    }
    s.wake.notify_all();
}

bool EventQueue::Sending() const {
    std::lock_guard lock(state_->m);
    return state_->sending;
}

void EventQueue::SetTarget(std::string url, platform::http::Headers headers) {
    auto& s = *state_;
    {
        std::lock_guard lock(s.m);
        s.opt.url = std::move(url);
        s.opt.headers = std::move(headers);
        s.emptyUrlWarned = false;
    }
    s.wake.notify_all();
}

std::size_t EventQueue::Size() const {
    std::lock_guard lock(state_->m);
    return state_->entries.size();
}

std::uint64_t EventQueue::Delivered() const {
    std::lock_guard lock(state_->m);
    return state_->delivered;
}

std::uint64_t EventQueue::Dropped() const {
    std::lock_guard lock(state_->m);
    return state_->dropped;
}

void EventQueue::SetVerbose(bool on) {
    std::lock_guard lock(state_->m);
    state_->verbose = on;
}

void EventQueue::RunOnSender(std::function<void()> fn) {
    auto& s = *state_;
    {
        std::lock_guard lock(s.m);
        if (s.stop) return;
        s.tasks.push_back(std::move(fn));
    }
    s.wake.notify_all();
}

void EventQueue::Stop(std::chrono::milliseconds limit) {
    auto& s = *state_;
    auto deadline = SteadyClock::now() + limit;
    FlushAndWait(limit);
    {
        std::unique_lock lock(s.m);
        s.stop = true;
        s.tasks.clear();
        s.wake.notify_all();
        // A request still under way ends by its own time-out (bounded by the flush's deadline).
        s.changed.wait_until(lock, deadline + std::chrono::milliseconds(200), [&] { return s.senderDone; });
    }
    if (!s.sender.joinable()) return;
    bool done;
    {
        std::lock_guard lock(s.m);
        done = s.senderDone;
    }
    if (done) s.sender.join();
    else s.sender.detach();  // keeps the state alive through its own reference
}

const std::string& EventQueue::Name() const { return state_->opt.name; }

std::string EventQueue::FilePath() const { return state_->path.string(); }

std::size_t EventQueue::FlushAll(std::chrono::milliseconds limit) {
    auto deadline = SteadyClock::now() + limit;
    auto queues = Alive();
    for (auto& s : queues) {
        std::lock_guard lock(s->m);
        s->flushWanted = true;
        ++s->flushRequests;
        s->wake.notify_all();
    }
    std::size_t kept = 0;
    for (auto& s : queues) {
        std::unique_lock lock(s->m);
        s->flushDeadline = deadline;
        s->changed.wait_until(lock, deadline, [&] { return s->Settled(); });
        s->flushDeadline.reset();
        kept += s->entries.size();
    }
    return kept;
}

void EventQueue::StopAll(std::chrono::milliseconds limit) {
    FlushAll(limit);
    for (auto& s : Alive()) {
        std::unique_lock lock(s->m);
        s->stop = true;
        s->tasks.clear();
        s->wake.notify_all();
        s->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return s->senderDone; });
    }
}

std::size_t EventQueue::KeptAll() {
    std::size_t kept = 0;
    for (auto& s : Alive()) {
        std::lock_guard lock(s->m);
        kept += s->entries.size();
    }
    return kept;
}

}  // namespace platform::analytics
