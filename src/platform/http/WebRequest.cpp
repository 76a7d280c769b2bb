/*
 * Carries a web request from its setters through sending to its completion. Copies of a handle
 * share one Owner, which holds the RequestState; the transferring side keeps the state itself and
 * can outlive the handles. Send classifies the URL, then either hands the state to Submit or ends
 * it at once through Finish. Finish stores a pending outcome and posts Deliver to the frame loop;
 * Deliver publishes that outcome by setting done, then runs the callbacks. The state's mutex
 * guards its flags, its callback list and the writing of the outcome. Setters must come before
 * Send, while disposal may come at any point.
 */
#include "platform/http/WebRequest.h"

#include <cctype>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "platform/http/Network.h"
#include "platform/http/RequestState.h"

namespace platform::http {

const char* ToString(RequestResult result) {
    switch (result) {
        case RequestResult::InProgress: return "InProgress";
        case RequestResult::Success: return "Success";
        case RequestResult::ConnectionError: return "ConnectionError";
        case RequestResult::ProtocolError: return "ProtocolError";
        case RequestResult::DataError: return "DataError";
    }
    // Reached for a value outside the enumerators, such as a bad cast. With no default case, a
    // compiler can warn when a new enumerator is not handled above.
    return "?";
}

namespace detail {

// Takes the first end reported for a request; later calls return at the finished check, so a late
// error cannot overwrite an earlier result.
void RequestState::Finish(Outcome result) {
    {
        std::lock_guard lock(mutex);
        if (finished) return;
        finished = true;
        // Nobody will read the answer of a disposed request, so the body is freed here and nothing
        // is posted. Dispose leaves the body alone while the transfer runs because this side may
        // still be writing to it.
        if (disposed) {
            body.Clear();
            return;
        }
        pending = std::move(result);
    }
    finishedCv.notify_all();
    // The captured shared pointer keeps the state alive until the frame loop has run Deliver, even
    // if every handle is gone by then.
    engine::FrameLoop::Instance().Post(completionStage, [self = shared_from_this()] { self->Deliver(); });
}

// Can be reached twice for one request: from the job that Finish posts and directly from
// SendAndWait. The first call to get the mutex delivers and the second sees done and returns. A
// request disposed between Finish and here also stops at that check and keeps its aborted outcome.
void RequestState::Deliver() {
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard lock(mutex);
        if (done.load() || !finished) return;
        outcome = std::move(pending);
        // The callbacks are moved out under the lock and run after it is released, since a
        // callback may call methods such as Data or IsDisposed that lock this same mutex.
        fns.swap(callbacks);
        // Set after the outcome is in place. Readers such as Result load done and then read the
        // outcome without the mutex, which works because the outcome is not written again once
        // done is true.
        done.store(true);
    }
    RunCallbacks(std::move(fns));
}

void RequestState::RunCallbacks(std::vector<std::function<void()>> fns) {
    if (fns.empty()) return;
    // SendAndWait delivers on its own thread, so the callbacks are passed on to the main thread
    // here. The lambda is mutable so that it can move the list out again, and self keeps this
    // object alive until then.
    if (!engine::FrameLoop::IsMainThread()) {
        engine::FrameLoop::Instance().Post(completionStage, [this, self = shared_from_this(), fns = std::move(fns)]() mutable {
            RunCallbacks(std::move(fns));
        });
        return;
    }
    for (auto& fn : fns) {
        // Each callback has its own try block, so one that throws is logged and the ones after it
        // still run.
        try {
            fn();
        } catch (...) {
            engine::Log::CurrentException("in a web request's completion callback");
        }
    }
}

void RequestState::Dispose() {
    // Declared outside the locked block so that the dropped callbacks are destroyed after the
    // mutex is released. Destroying one may release handles and run further destructors, which
    // must not happen while this non-recursive mutex is held.
    std::vector<std::function<void()>> dropped;
    bool cancelTransfer = false;
    {
        std::lock_guard lock(mutex);
        if (disposed) return;
        disposed = true;
        cancelled.store(true);
        if (finished) body.Clear();  // else the transferring side frees it when it stops
        // A request that was not sent has no transfer to stop, and a finished one has already
        // ended.
        cancelTransfer = sent && !finished;
        // A request that is already done keeps its result, so Result and Error still answer after
        // disposal; what disposal takes away then is the body.
        if (!done.load()) {
            outcome = Outcome{RequestResult::ConnectionError, 0, "Request aborted", {}};
            done.store(true);
            // Whoever waits on a request owns a handle to it: disposal means that waiter is going away (a
            // coroutine being destroyed), so its callback must not run.
            dropped.swap(callbacks);
        }
    }
    // Called without the lock: if Cancel led to Finish on this thread, taking the mutex a second
    // time would deadlock.
    if (cancelTransfer) Cancel(shared_from_this());
}

}  // namespace detail

namespace {

// Compares ASCII names such as headers and schemes. The length check comes first because the loop
// indexes both strings with one counter. The casts matter because std::tolower is undefined for
// negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Value of one hex digit, or -1 for any other character, which Classify uses to tell an escape
// from a plain percent sign. 'f' gives 'f' - 'a' + 10 = 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Target {
    enum Kind { Network, LocalFile, Invalid } kind;
    // The path for LocalFile, the error text for Invalid, and empty for Network.
    std::string pathOrError;
};

// Where a URL leads: the network (http, https), a local file (file:// URL or plain path), or nowhere.
Target Classify(const std::string& url) {
    if (url.empty()) return {Target::Invalid, "The request has no URL"};
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return {Target::Network, {}};
    if (StartsWithNoCase(url, "file:")) {
        std::string_view rest = std::string_view(url).substr(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            auto slash = rest.find('/');
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && !EqualsNoCase(host, "localhost"))
                return {Target::Invalid, "Cannot read a file on another host: " + url};
            if (slash == std::string_view::npos) return {Target::Invalid, "No file path in " + url};
            rest.remove_prefix(slash);
        }
        if (!rest.starts_with("/")) return {Target::Invalid, "No absolute file path in " + url};
        std::string path;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // A query or fragment is not part of the file's path. An escaped one is: "/a%3Fb"
            // decodes to "/a?b", because the decoded character is not looked at again.
            if (rest[i] == '?' || rest[i] == '#') break;
            // Decodes one escape: "%41" gives 4 * 16 + 1 = 65, which is 'A', and i skips the two
            // digits. A percent sign without two hex digits after it is kept as it stands.
            if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
                path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
                i += 2;
            } else {
                path += rest[i];
            }
        }
        // "%00" decodes to a zero byte, at which system calls would end the path, so they would
        // open a different file from the one named.
        if (path.find('\0') != std::string::npos) return {Target::Invalid, "Invalid file path in " + url};
        return {Target::LocalFile, path};
    }
    // "scheme:..." other than the above is refused; anything else is a local path as written.
    std::size_t colon = url.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]))) {
        // Every character before the first colon must be allowed in a scheme. "ftp:x" is therefore
        // refused, while "dir/a:b" contains a slash before the colon and counts as a local path.
        bool scheme = true;
        for (std::size_t i = 0; i < colon; ++i) {
            char c = url[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') scheme = false;
        }
        if (scheme) return {Target::Invalid, "Unsupported URL scheme: " + url};
    }
    return {Target::LocalFile, url};
}

// Guards g_caBundle, which any thread may set or read. CaBundle returns a copy made under the
// lock, so no caller holds a reference into a path being replaced.
std::mutex g_caMutex;
std::filesystem::path g_caBundle;

}  // namespace

void SetCaBundle(std::filesystem::path pemFile) {
    std::lock_guard lock(g_caMutex);
    g_caBundle = std::move(pemFile);
}

std::filesystem::path CaBundle() {
    std::lock_guard lock(g_caMutex);
    return g_caBundle;
}

// Ties the request's life to its handles: when the last copy of a WebRequest goes, the destructor
// disposes the request even though the network side or a posted job may still hold the state.
struct WebRequest::Owner {
    std::shared_ptr<detail::RequestState> state = std::make_shared<detail::RequestState>();
    ~Owner() { state->Dispose(); }
};

WebRequest::WebRequest(std::string url, std::string method) : owner_(std::make_shared<Owner>()) {
    owner_->state->url = std::move(url);
    owner_->state->method = std::move(method);
}

WebRequest WebRequest::Get(std::string url) { return WebRequest(std::move(url), "GET"); }

WebRequest WebRequest::Post(std::string url, std::string body, std::string contentType) {
    WebRequest request(std::move(url), "POST");
    request.SetUploadData(std::move(body));
    if (!contentType.empty()) request.SetRequestHeader("Content-Type", std::move(contentType));
    return request;
}

WebRequest WebRequest::Head(std::string url) { return WebRequest(std::move(url), "HEAD"); }

detail::RequestState& WebRequest::State() const {
    if (!owner_) throw std::logic_error("WebRequest: empty request handle");
    return *owner_->state;
}

// Gate used by the setters: throws once the request is sent or disposed, with the setter's name in
// the message. The lock is released on return, so the caller writes its field unlocked and must
// not race with Send on another thread.
detail::RequestState& WebRequest::Unsent(const char* what) const {
    detail::RequestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.sent || s.disposed)
        throw std::logic_error(std::string("WebRequest.") + what + ": the request was already sent or disposed");
    return s;
}

const std::string& WebRequest::Url() const { return State().url; }
void WebRequest::SetUrl(std::string url) { Unsent("SetUrl").url = std::move(url); }
const std::string& WebRequest::Method() const { return State().method; }

void WebRequest::SetRequestHeader(std::string_view name, std::string value) {
    auto& s = Unsent("SetRequestHeader");
    // A line break would end the header early and begin another one, and a colon in the name would
    // move the point where name and value are split.
    if (name.empty() || name.find_first_of(":\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("WebRequest.SetRequestHeader: invalid header " + std::string(name));
    for (auto& [k, v] : s.headers) {
        if (EqualsNoCase(k, name)) {
            v = std::move(value);
            return;
        }
    }
    s.headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    for (const auto& [k, v] : State().headers)
        if (EqualsNoCase(k, name)) return v;
    return std::nullopt;
}

const Headers& WebRequest::RequestHeaders() const { return State().headers; }
void WebRequest::SetUploadData(std::string body) { Unsent("SetUploadData").upload = std::move(body); }
const std::string& WebRequest::UploadData() const { return State().upload; }
void WebRequest::SetConnectTimeout(double seconds) { Unsent("SetConnectTimeout").connectTimeout = seconds; }
void WebRequest::SetTimeout(double seconds) { Unsent("SetTimeout").timeout = seconds; }
void WebRequest::SetStallTimeout(double seconds) { Unsent("SetStallTimeout").stallTimeout = seconds; }

// SetRange(0, 99) asks for 100 bytes with "bytes=0-99", and SetRange(500) sends "bytes=500-" and
// stores -1 as the last byte. Setting a Range header directly does not update the two stored
// fields.
void WebRequest::SetRange(std::int64_t first, std::optional<std::int64_t> last) {
    if (first < 0 || (last && *last < first))
        throw std::invalid_argument("WebRequest.SetRange: invalid byte range");
    auto& s = Unsent("SetRange");
    s.rangeFirst = first;
    s.rangeLast = last.value_or(-1);
    SetRequestHeader("Range", last ? fmt::format("bytes={}-{}", first, *last) : fmt::format("bytes={}-", first));
}

void WebRequest::SetDownloadFile(std::filesystem::path path, bool resume) {
    auto& s = Unsent("SetDownloadFile");
    s.downloadFile = std::move(path);
    s.resume = resume;
}

const std::optional<std::filesystem::path>& WebRequest::DownloadFile() const { return State().downloadFile; }
void WebRequest::SetDownloadDigest(bool digest) { Unsent("SetDownloadDigest").digestDownload = digest; }

const std::optional<std::string>& WebRequest::DownloadSha256() const {
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const std::optional<std::string> none;
    const auto& s = State();
    const bool succeeded = s.done.load(std::memory_order_acquire) && s.outcome.result == RequestResult::Success;
    return succeeded ? s.downloadSha256 : none;
}
void WebRequest::SetMaxBodyBytes(std::int64_t bytes) { Unsent("SetMaxBodyBytes").maxBodyBytes = bytes; }
void WebRequest::SetRedirectLimit(int redirects) { Unsent("SetRedirectLimit").redirectLimit = redirects; }
void WebRequest::SetCompletionStage(engine::Stage stage) { Unsent("SetCompletionStage").completionStage = stage; }

WebRequest& WebRequest::Send() {
    auto& s = State();
    {
        std::lock_guard lock(s.mutex);
        if (s.sent || s.disposed) throw std::logic_error("WebRequest.Send: the request was already sent or disposed");
        s.sent = true;
    }
    // Copied into the state before Submit, so a later SetCaBundle does not affect this request.
    s.caBundle = CaBundle().string();
    Target target = Classify(s.url);
    if (target.kind == Target::Invalid) {
        // A bad URL is reported like any failed request, through Result and the callbacks, and
        // does not make Send throw.
        s.Finish(detail::Outcome{RequestResult::ConnectionError, 0, std::move(target.pathOrError), {}});
    } else {
        detail::Submit(owner_->state, target.kind == Target::LocalFile, std::move(target.pathOrError));
    }
    return *this;
}

WebRequest& WebRequest::SendAndWait() {
    Send();
    auto& s = State();
    {
        std::unique_lock lock(s.mutex);
        // The condition is tested before sleeping, so a transfer that ended before this point does
        // not leave the caller waiting.
        s.finishedCv.wait(lock, [&] { return s.finished || s.disposed; });
    }
    // Makes the request done now, on this thread, without waiting for the frame loop to reach the
    // job Finish posted.
    s.Deliver();
    return *this;
}

bool WebRequest::IsSent() const {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.sent;
}

bool WebRequest::IsDone() const { return State().done.load(); }

void WebRequest::OnCompleted(std::function<void()> fn) {
    auto& s = State();
    {
        std::lock_guard lock(s.mutex);
        // Deliver swaps the list and sets done under this same mutex, so a callback is either in
        // the list before the swap or sees done here; it cannot fall between the two. Disposal
        // sets done as well, so a callback added afterwards still runs.
        if (!s.done.load()) {
            s.callbacks.push_back(std::move(fn));
            return;
        }
    }
    // Run after the lock is released. Here an exception from fn reaches the caller, unlike in
    // RunCallbacks, which logs it.
    if (engine::FrameLoop::IsMainThread()) fn();
    else engine::FrameLoop::Instance().Post(s.completionStage, std::move(fn));
}

RequestResult WebRequest::Result() const {
    auto& s = State();
    return s.done.load() ? s.outcome.result : RequestResult::InProgress;
}

long WebRequest::ResponseCode() const {
    auto& s = State();
    return s.done.load() ? s.outcome.responseCode : 0;
}

std::string WebRequest::Error() const {
    auto& s = State();
    return s.done.load() ? s.outcome.error : std::string();
}

// The span points into the request's own buffer and keeps nothing alive: it must not be used after
// Dispose or after the last handle is gone. Text makes a copy that lasts.
std::span<const std::uint8_t> WebRequest::Data() const {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.done.load() || s.disposed) return {};
    return {s.body.Data(), s.body.Size()};
}

std::string WebRequest::Text() const {
    auto data = Data();
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    auto& s = State();
    if (!s.done.load()) return std::nullopt;
    // Returns the first match when a header is repeated; ResponseHeaders gives them all.
    for (const auto& [k, v] : s.outcome.responseHeaders)
        if (EqualsNoCase(k, name)) return v;
    return std::nullopt;
}

Headers WebRequest::ResponseHeaders() const {
    auto& s = State();
    return s.done.load() ? s.outcome.responseHeaders : Headers{};
}

std::int64_t WebRequest::DownloadedBytes() const { return State().downloaded.load(); }
std::int64_t WebRequest::ExpectedBytes() const { return State().expected.load(); }
std::int64_t WebRequest::UploadedBytes() const { return State().uploaded.load(); }

float WebRequest::DownloadProgress() const {
    auto& s = State();
    // Done counts as 1 even when the request failed or was aborted, so this tells nothing about
    // success.
    if (s.done.load()) return 1.0f;
    std::int64_t total = s.expected.load();
    // Covers both an unknown length (-1) and a length of 0, which would otherwise divide by zero.
    // 512 of 2048 bytes gives 0.25.
    if (total <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(s.downloaded.load()) / static_cast<double>(total));
}

// Does nothing on an empty handle, whereas most other methods throw std::logic_error through
// State.
void WebRequest::Dispose() {
    if (owner_) owner_->state->Dispose();
}

bool WebRequest::IsDisposed() const {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.disposed;
}

void SetMaxConcurrentRequests(int limit) { detail::SetTransferLimit(limit); }
int MaxConcurrentRequests() { return detail::TransferLimit(); }
int ActiveRequests() { return detail::ActiveTransfers(); }
int QueuedRequests() { return detail::QueuedTransfers(); }

}  // namespace platform::http
