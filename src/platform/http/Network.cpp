/*
 * Runs HTTP transfers on one network thread around a curl multi handle, and local file reads on a
 * second thread, each started on first use. Callers only queue requests and cancels under a mutex
 * and wake the thread; its loop owns the waiting queue and the active transfers, so those need no
 * lock. A waiting request becomes a Transfer once the limit allows, and curl's callbacks feed
 * headers and body into its BodySink. Completion, timeout and cancel of an active transfer leave
 * through End, which frees it before the request is finished with an Outcome.
 */
#include "platform/http/Network.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/http/BodySink.h"

namespace platform::http::detail {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kReceiveBuffer = 512 * 1024;  // curl's default of 16 KB costs throughput on fast links
constexpr const char* kUserAgent = "lantern-http/1.0";

std::atomic<bool> g_shutDown{false};  // set when the network object is destroyed at exit

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::string> FindHeader(const Headers& headers, std::string_view name) {
    // Equal length plus a matching prefix makes this a whole-name comparison that ignores case.
    // When a header is repeated, the first one wins.
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && StartsWithNoCase(k, name)) return v;
    return std::nullopt;
}

// First byte of "bytes a-b/total"; -1 when absent or malformed.
std::int64_t RangeStartOf(const Headers& headers) {
    auto value = FindHeader(headers, "Content-Range");
    if (!value || !StartsWithNoCase(*value, "bytes ")) return -1;
    const char* p = value->c_str() + 6;
    char* end = nullptr;
    long long first = std::strtoll(p, &end, 10);
    if (end == p || *end != '-' || first < 0) return -1;
    return first;
}

const char* ReasonOf(long code) {
    switch (code) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

// "HTTP/1.1 404 Not Found" from the answer's status line; the standard reason when the line carries none.
std::string StatusError(const std::string& statusLine, long code) {
    std::string line = Trim(statusLine);
    if (line.empty()) line = fmt::format("HTTP {}", code);
    // A line with a reason has at least two spaces. "HTTP/2 404" has one and becomes "HTTP/2 404
    // Not Found"; a code that ReasonOf does not list, such as 418, leaves the line as it is.
    if (std::count(line.begin(), line.end(), ' ') < 2) {
        const char* reason = ReasonOf(code);
        if (*reason) line += std::string(" ") + reason;
    }
    return line;
}

std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(name); v && *v) {
            list += ",";
            list += v;
            break;
        }
    }
    return list;
}

bool IsTlsFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

// Connected over TCP to an https URL, but the TLS handshake had not finished.
bool InTlsHandshake(CURL* easy) {
    char* scheme = nullptr;
    long localPort = 0;
    curl_off_t handshaken = 0;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshaken);
    // The handshake time stays 0 until the handshake completes, so with a local port in use this
    // tells a handshake that timed out from a connect that did.
    return scheme && StartsWithNoCase(scheme, "https") && localPort > 0 && handshaken == 0;
}

// "host:port" of the URL the transfer last went to (after redirects).
std::string PeerOf(CURL* easy) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    std::string peer = url ? url : "?";
    if (CURLU* u = curl_url()) {
        char *host = nullptr, *port = nullptr;
        // CURLU_DEFAULT_PORT supplies the scheme's port when the URL names none, so an https URL
        // without a port gives 443. If any step fails, peer keeps the whole URL.
        if (url && curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            peer = fmt::format("{}:{}", host, port);
        // curl_free accepts null, so this cleanup is right whichever step above failed.
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(u);
    }
    return peer;
}

// --- Local files ---------------------------------------------------------------------------------------------

struct FileJob {
    std::shared_ptr<RequestState> state;
    std::string path;
};

Outcome Aborted() { return Outcome{RequestResult::ConnectionError, 0, "Request aborted", {}}; }

// Stands in for a server: it gives the sink a status, a length and a first byte, then feeds it the
// file in chunks. The Outcome's response code stays 0 on success too, as no HTTP took place.
Outcome ReadLocalFile(RequestState& state, const std::string& path) {
    auto fail = [&](RequestResult kind, std::string message) { return Outcome{kind, 0, std::move(message), {}}; };
    BodySink sink(state);
    if (state.resume && state.downloadFile) {
        struct stat st {};
        // Without a regular file to continue, resumeOffset stays as the sink set it and the
        // requested range decides the start.
        if (::stat(state.downloadFile->c_str(), &st) == 0 && S_ISREG(st.st_mode)) sink.resumeOffset = st.st_size;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(RequestResult::ConnectionError, fmt::format("Cannot read file {}: {}", path, std::strerror(errno)));
    struct FdCloser {
        int fd;
        // Closes the descriptor on every return below.
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(RequestResult::ConnectionError, fmt::format("Cannot read file {}: {}", path, std::strerror(errno)));
    if (S_ISDIR(st.st_mode)) return fail(RequestResult::ConnectionError, fmt::format("Cannot read file {}: Is a directory", path));
    std::int64_t size = st.st_size;
    std::int64_t first = state.rangeFirst >= 0 ? state.rangeFirst : 0;
    // The resume offset replaces rangeFirst, while rangeLast still bounds the end. For a file of
    // 1000 bytes and a range of 200 to 5000, first is 200, last is 999 and length is 800.
    if (sink.resumeOffset > 0) first = sink.resumeOffset;
    std::int64_t last = state.rangeLast >= 0 ? std::min<std::int64_t>(state.rangeLast, size - 1) : size - 1;
    // The test for first > 0 lets an empty file through: last is then -1, length 0, and the sink
    // gets an empty 200 answer.
    if (first > 0 && first >= size)
        return fail(RequestResult::ConnectionError,
                    fmt::format("Cannot read file {}: range from byte {} lies beyond its {} bytes", path, first, size));
    std::int64_t length = std::max<std::int64_t>(0, last - first + 1);
    if (!sink.Begin(first > 0 ? 206 : 200, length, first)) return fail(RequestResult::DataError, sink.error);
    // The extra byte keeps the buffer non-empty when length is 0; larger files are read about 1
    // MiB at a time, which is also how often a cancel is noticed.
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)) + 1);
    std::int64_t offset = first, left = length;
    while (left > 0) {
        if (state.cancelled.load()) return Aborted();
        ssize_t n = ::pread(fd, chunk.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size())), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(RequestResult::ConnectionError, fmt::format("Cannot read file {}: {}", path, std::strerror(errno)));
        if (n == 0) break;  // the file shrank while being read
        if (!sink.Write(chunk.data(), static_cast<std::size_t>(n))) return fail(RequestResult::DataError, sink.error);
        offset += n;
        left -= n;
    }
    if (!sink.End()) return fail(RequestResult::DataError, sink.error);
    return Outcome{RequestResult::Success, 0, {}, {}};
}

// --- Network transfers -----------------------------------------------------------------------------------------

struct Transfer {
    explicit Transfer(std::shared_ptr<RequestState> s) : state(std::move(s)), sink(*state) {}
    // Declared before sink, which is built from *state and needs it initialised first. Holding a
    // share also keeps the upload bytes alive, which curl reads in place.
    std::shared_ptr<RequestState> state;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodySink sink;
    std::string statusLine;
    Headers responseHeaders;
    SteadyClock::time_point start;
    // Moved on by headers, body bytes and upload progress; CheckTimers measures a stall from here.
    SteadyClock::time_point lastProgress;
    curl_off_t lastUploaded = 0;
    bool writeFailed = false;

    ~Transfer() {
        // The handle goes first, since it still refers to the header list and the error buffer.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->lastProgress = SteadyClock::now();
    // A status line opens a new block, as after an interim 1xx answer or a redirect. Headers of
    // the block before must go: an old Content-Range, for instance, would give RangeStartOf a
    // wrong offset.
    if (StartsWithNoCase(line, "HTTP/")) {
        t->statusLine = Trim(line);
        t->responseHeaders.clear();
        if (t->sink.Begun()) t->sink.Reset();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // The split is at the first colon, so a value with colons of its own, such as a URL, stays
        // whole. The blank line that ends a block has none and is skipped.
        t->responseHeaders.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than were handed in makes curl abort the transfer with a write error.
    if (t->state->cancelled.load(std::memory_order_relaxed)) return 0;
    t->lastProgress = SteadyClock::now();
    // The sink begins at the first body bytes, when the status and headers of this answer are in.
    // An answer without a body never comes here, so Complete begins the sink for it.
    if (!t->sink.Begun()) {
        long code = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!t->sink.Begin(code, length, RangeStartOf(t->responseHeaders))) {
            // Tells Complete that the sink refused the data, so that its message is reported
            // instead of curl's general write error.
            t->writeFailed = true;
            return 0;
        }
    }
    if (!t->sink.Write(data, bytes)) {
        t->writeFailed = true;
        return 0;
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* t = static_cast<Transfer*>(user);
    // curl also calls this when nothing has moved, so only a changed count may refresh
    // lastProgress; otherwise a stalled transfer would never expire. Downloads are tracked in
    // OnWrite.
    if (uploaded != t->lastUploaded) {
        t->lastUploaded = uploaded;
        t->lastProgress = SteadyClock::now();
        t->state->uploaded.store(uploaded, std::memory_order_relaxed);
    }
    return 0;
}

class Network {
public:
    static Network* Get() {
        static Network network;
        // Code that runs later during exit can still call this after the object is destroyed; the
        // flag makes it get null instead of a dead object.
        return g_shutDown.load() ? nullptr : &network;
    }

    ~Network() {
        g_shutDown.store(true);
        {
            // The flag changes under the mutex so that the file thread cannot test it, miss the
            // notify and then sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        fileCv_.notify_all();
        if (multi_) curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        if (fileThread_.joinable()) fileThread_.join();
        // active_ has no lock, so it may be touched here only because the network thread has been
        // joined.
        active_.clear();
        if (multi_) curl_multi_cleanup(multi_);
    }

    void Submit(std::shared_ptr<RequestState> state, bool localFile, std::string path) {
        std::lock_guard lock(mutex_);
        // Local files bypass the transfer limit and are counted neither as active nor as queued.
        if (localFile) {
            files_.push_back(FileJob{std::move(state), std::move(path)});
            if (!fileThread_.joinable()) fileThread_ = std::thread([this] { RunFiles(); });
            fileCv_.notify_one();
            return;
        }
        EnsureStarted();
        incoming_.push_back(std::move(state));
        // Counted while the mutex is held, so the network thread cannot take the request and count
        // it down first.
        queued_.fetch_add(1);
        curl_multi_wakeup(multi_);
    }

    void Cancel(std::shared_ptr<RequestState> state) {
        std::lock_guard lock(mutex_);
        if (!multi_) return;  // nothing ever went to the network; file jobs see the flag
        // Only noted here: the network thread does the removal, because a multi handle must not be
        // used by two threads at once. curl_multi_wakeup is the exception made for other threads.
        cancels_.push_back(std::move(state));
        curl_multi_wakeup(multi_);
    }

    void SetLimit(int limit) {
        // A negative limit becomes 0, which means no limit. The wake lets a raised limit start
        // waiting requests at once; a lowered one stops no running transfer, it only holds back
        // new ones.
        limit_.store(std::max(0, limit));
        std::lock_guard lock(mutex_);
        if (multi_) curl_multi_wakeup(multi_);
    }
    int Limit() const { return limit_.load(); }
    int Active() const { return activeCount_.load(); }
    int Queued() const { return queued_.load(); }

private:
    Network() = default;

    void EnsureStarted() {  // under mutex_
        if (multi_) return;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        noProxy_ = NoProxyList();
        // Started last, so that Run finds multi_ and noProxy_ already set and can read them
        // without the lock.
        thread_ = std::thread([this] { Run(); });
    }

    void Run() {
        while (true) {
            std::vector<std::shared_ptr<RequestState>> incoming, cancels;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                incoming.swap(incoming_);
                cancels.swap(cancels_);
            }
            // Incoming requests go in before cancels are handled: one submitted and cancelled in
            // the same round must already be in waiting_ for CancelTransfer to find it.
            for (auto& s : incoming) waiting_.push_back(std::move(s));
            for (auto& s : cancels) CancelTransfer(s);
            StartWaiting();
            int running = 0;
            curl_multi_perform(multi_, &running);
            ReadMessages();
            CheckTimers();
            // Fills the slots freed by finished and expired transfers before sleeping; otherwise
            // waiting requests could sit idle for a whole poll.
            StartWaiting();
            curl_multi_poll(multi_, nullptr, 0, PollTimeoutMs(), nullptr);
        }
    }

    void StartWaiting() {
        while (!waiting_.empty()) {
            int limit = limit_.load();
            if (limit > 0 && static_cast<int>(active_.size()) >= limit) break;
            auto state = std::move(waiting_.front());
            waiting_.pop_front();
            queued_.fetch_sub(1);
            // A cancelled request is finished here without taking a slot or opening a connection.
            if (state->cancelled.load()) {
                state->Finish(Aborted());
                continue;
            }
            Activate(std::move(state));
        }
    }

    void Activate(std::shared_ptr<RequestState> state) {
        // The Transfer lives on the heap because curl keeps its raw address for the callbacks;
        // moving the unique_ptr into active_ leaves that address unchanged.
        auto t = std::make_unique<Transfer>(state);
        RequestState& s = *state;
        t->easy = curl_easy_init();
        if (!t->easy) {
            s.Finish(Outcome{RequestResult::ConnectionError, 0, "Cannot create a transfer handle", {}});
            return;
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        // Keeps curl from using signals for its timeouts, which would not do in a program with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // With a limit of 0 following is turned off, so a 3xx answer is handed back as it is;
        // following with a maximum of 0 would make it an error instead.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.redirectLimit > 0 ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s.redirectLimit));
        curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy_.c_str());
        curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!s.caBundle.empty()) {  // only this bundle, not the system's folder of certificates beside it
            curl_easy_setopt(e, CURLOPT_CAINFO, s.caBundle.c_str());
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
        if (s.connectTimeout > 0)
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout * 1000));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        // curl calls the progress function only when this is 0.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());

        bool hasExpect = false, hasContentType = false;
        const bool resume = s.resume && s.downloadFile;
        for (const auto& [name, value] : s.headers) {
            if (name.size() == 6 && StartsWithNoCase(name, "Expect")) hasExpect = true;
            if (name.size() == 12 && StartsWithNoCase(name, "Content-Type")) hasContentType = true;
            if (resume && name.size() == 5 && StartsWithNoCase(name, "Range")) continue;  // the partial file decides
            // curl takes "Name:" without a value as an order to leave the header out; "Name;"
            // sends it with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t->headerList = curl_slist_append(t->headerList, line.c_str());
        }
        if (resume) {
            struct stat st {};
            // A partial file of 5000 bytes asks for "bytes=5000-". A missing or empty one adds no
            // Range, so the whole body is requested.
            if (::stat(s.downloadFile->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                t->sink.resumeOffset = st.st_size;
                t->headerList =
                    curl_slist_append(t->headerList, fmt::format("Range: bytes={}-", st.st_size).c_str());
            }
        }
        // An empty "Expect:" removes curl's own header, with which it could hold back a larger
        // upload while waiting for a 100 Continue.
        if (!hasExpect) t->headerList = curl_slist_append(t->headerList, "Expect:");
        // Else curl labels a posted body as a form.
        if (!hasContentType) t->headerList = curl_slist_append(t->headerList, "Content-Type:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

        if (s.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (s.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (s.method == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
            else curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
            // Setting POSTFIELDS turns the request into a POST, and CUSTOMREQUEST keeps the name,
            // such as PUT, on the wire. The bytes are not copied, so s.upload must stay unchanged
            // until the transfer ends. The size is given explicitly, so zero bytes in the data do
            // not cut it short.
            if (s.method == "POST" || !s.upload.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.upload.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.upload.data());
            }
        }

        // Both clocks start here, so time spent waiting for a slot counts towards neither timeout.
        t->start = t->lastProgress = SteadyClock::now();
        if (CURLMcode rc = curl_multi_add_handle(multi_, e); rc != CURLM_OK) {
            s.Finish(Outcome{RequestResult::ConnectionError, 0,
                             fmt::format("Cannot start the transfer: {}", curl_multi_strerror(rc)), {}});
            return;
        }
        activeCount_.fetch_add(1);
        RequestState* key = state.get();
        active_.emplace(key, std::move(t));
    }

    void ReadMessages() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            // The result is passed by value because End removes the handle, after which msg is no
            // longer valid.
            if (t) Complete(*t, msg->data.result);
        }
    }

    void Complete(Transfer& t, CURLcode rc) {
        Outcome o;
        long code = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
        o.responseCode = code;
        if (rc == CURLE_OK) {
            curl_off_t length = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // An empty body still makes its file (a HEAD answer has none to keep).
            bool kept = t.sink.Begun() || t.state->method == "HEAD" ||
                        t.sink.Begin(code, length, RangeStartOf(t.responseHeaders));
            // The sink is closed before the status is judged, so a failure to store the body is
            // reported as DataError even for a 404.
            if (kept) kept = t.sink.End();
            if (!kept) {
                o.result = RequestResult::DataError;
                o.error = t.sink.error;
            } else if (code >= 400) {
                o.result = RequestResult::ProtocolError;
                o.error = StatusError(t.statusLine, code);
            } else {
                o.result = RequestResult::Success;
            }
        } else if (t.writeFailed && !t.sink.error.empty()) {
            o.result = RequestResult::DataError;
            o.error = t.sink.error;
        } else {
            o.result = RequestResult::ConnectionError;
            // The buffer holds curl's detailed message; when it is empty, the general text for the
            // code is used.
            o.error = t.errorBuffer[0] ? Trim(t.errorBuffer) : curl_easy_strerror(rc);
            // Tested before IsTlsFailure, which accepts this code too and would give the less
            // exact message.
            if (rc == CURLE_PEER_FAILED_VERIFICATION)
                o.error = fmt::format("Certificate of {} refused: {}", PeerOf(t.easy), o.error);
            else if (IsTlsFailure(rc))
                o.error = fmt::format("TLS connection to {} failed: {}", PeerOf(t.easy), o.error);
            else if (rc == CURLE_OPERATION_TIMEDOUT && InTlsHandshake(t.easy))
                o.error = fmt::format("TLS handshake with {} timed out: {}", PeerOf(t.easy), o.error);
        }
        // Must come before End, which destroys t.
        o.responseHeaders = std::move(t.responseHeaders);
        End(t, std::move(o));
    }

    // Removes the transfer, frees its handle, and finishes its request.
    void End(Transfer& t, Outcome o) {
        curl_multi_remove_handle(multi_, t.easy);
        auto it = active_.find(t.state.get());
        // Ownership leaves the map first, so the Transfer outlives its entry until the reset
        // below. The caller's t is dangling after that reset.
        std::unique_ptr<Transfer> owned = std::move(it->second);
        active_.erase(it);
        activeCount_.fetch_sub(1);
        // This copy keeps the request alive once the Transfer and its share are gone.
        auto state = owned->state;
        owned.reset();  // closes a download file before the request reports done
        // Runs on the network thread without mutex_, so a Submit or Cancel made from within Finish
        // does not deadlock.
        state->Finish(std::move(o));
    }

    void CancelTransfer(const std::shared_ptr<RequestState>& state) {
        // A request that has already completed is in neither container, so a late cancel does
        // nothing and Finish is not called again from here.
        if (auto it = active_.find(state.get()); it != active_.end()) {
            End(*it->second, Aborted());
            return;
        }
        auto w = std::find(waiting_.begin(), waiting_.end(), state);
        if (w != waiting_.end()) {
            waiting_.erase(w);
            queued_.fetch_sub(1);
            state->Finish(Aborted());
        }
    }

    void CheckTimers() {
        auto now = SteadyClock::now();
        // Collected first and ended afterwards, because End erases from active_ and would
        // invalidate the loop's iterator. The else below lists a transfer once at most, so none is
        // ended twice.
        std::vector<std::pair<Transfer*, std::string>> expired;
        for (auto& [key, t] : active_) {
            const RequestState& s = *t->state;
            if (s.timeout > 0 && now - t->start >= std::chrono::duration<double>(s.timeout)) {
                expired.emplace_back(t.get(), fmt::format("Request timeout: no complete answer within {:g} s", s.timeout));
            } else if (s.stallTimeout > 0 && now - t->lastProgress >= std::chrono::duration<double>(s.stallTimeout)) {
                expired.emplace_back(t.get(), fmt::format("Request stalled: no data for {:g} s ({} bytes received)",
                                                          s.stallTimeout, s.downloaded.load()));
            }
        }
        for (auto& [t, message] : expired) {
            Outcome o{RequestResult::ConnectionError, 0, std::move(message), std::move(t->responseHeaders)};
            // Keeps the status of an answer that had begun before time ran out; without one the
            // code is 0.
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &o.responseCode);
            End(*t, std::move(o));
        }
    }

    int PollTimeoutMs() const {
        // With nothing active there are no deadlines to watch, and Submit, Cancel and SetLimit cut
        // the poll short with a wakeup.
        if (active_.empty()) return 1000;
        auto now = SteadyClock::now();
        // Sleeps for 0.1 s at most, or less when a deadline is nearer: a timeout of 30 s with
        // 29.95 s gone leaves about 50 ms.
        double wait = 0.1;
        for (const auto& [key, t] : active_) {
            const RequestState& s = *t->state;
            if (s.timeout > 0)
                wait = std::min(wait, s.timeout - std::chrono::duration<double>(now - t->start).count());
            if (s.stallTimeout > 0)
                wait = std::min(wait, s.stallTimeout - std::chrono::duration<double>(now - t->lastProgress).count());
        }
        // A deadline already passed gives a negative wait; at least 1 ms is returned so that the
        // loop does not spin.
        return std::max(1, static_cast<int>(wait * 1000));
    }

    void RunFiles() {
        while (true) {
            FileJob job;
            {
                std::unique_lock lock(mutex_);
                // The predicate is tested under the lock before sleeping, so a job queued before
                // this thread got here is not missed.
                fileCv_.wait(lock, [&] { return stopping_ || !files_.empty(); });
                if (stopping_) return;
                job = std::move(files_.front());
                files_.pop_front();
            }
            if (job.state->cancelled.load()) {
                job.state->Finish(Aborted());
                continue;
            }
            // Runs without the lock, so a long read does not hold up Submit or Cancel.
            Outcome o = ReadLocalFile(*job.state, job.path);
            job.state->Finish(std::move(o));
        }
    }

    // Guards incoming_, cancels_, files_ and the lazy start of both threads.
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    CURLM* multi_ = nullptr;
    std::string noProxy_;
    std::thread thread_;
    std::vector<std::shared_ptr<RequestState>> incoming_;
    std::vector<std::shared_ptr<RequestState>> cancels_;
    std::deque<std::shared_ptr<RequestState>> waiting_;  // network thread only
    // Used by the network thread only, until it is joined. The raw key stays valid because the
    // Transfer it maps to holds a share of the same state.
    std::unordered_map<RequestState*, std::unique_ptr<Transfer>> active_;
    std::atomic<int> limit_{0};
    std::atomic<int> activeCount_{0};
    // Counts requests in incoming_ and waiting_ together.
    std::atomic<int> queued_{0};

    std::thread fileThread_;
    std::condition_variable fileCv_;
    std::deque<FileJob> files_;
};

}  // namespace

void Submit(std::shared_ptr<RequestState> state, bool localFile, std::string localPath) {
    // state is moved only when a network exists, so the other branch can still finish the request.
    if (Network* n = Network::Get()) n->Submit(std::move(state), localFile, std::move(localPath));
    else state->Finish(Outcome{RequestResult::ConnectionError, 0, "The network is shut down", {}});
}

void Cancel(std::shared_ptr<RequestState> state) {
    if (Network* n = Network::Get()) n->Cancel(std::move(state));
}

void SetTransferLimit(int limit) {
    if (Network* n = Network::Get()) n->SetLimit(limit);
}
int TransferLimit() {
    Network* n = Network::Get();
    // 0 also stands for no limit, so callers cannot tell that apart from a network that is shut
    // down.
    return n ? n->Limit() : 0;
}
int ActiveTransfers() {
    Network* n = Network::Get();
    return n ? n->Active() : 0;
}
int QueuedTransfers() {
    Network* n = Network::Get();
    return n ? n->Queued() : 0;
}

}  // namespace platform::http::detail
