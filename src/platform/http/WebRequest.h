#pragma once
// Web requests: GET/POST with a raw body and headers, sent on the network thread, completed on the main thread.
//
//   auto request = platform::http::WebRequest::Get(url);
//   co_await request.Send();            // or: request.Send(); ... request.IsDone()
//   if (request.Result() == RequestResult::Success) use(request.Text());
//
// A WebRequest is a shared handle: copies refer to the same request. The request is disposed (cancelled if it
// is still running, its transfer and body freed) by Dispose() or when the last handle goes away.
// Setters apply before Send; every method is meant for the main thread except where noted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/AsyncOperation.h"
#include "engine/Stage.h"

namespace platform::http {

// How a request ended. InProgress until the main thread has seen it finish.
enum class RequestResult {
    InProgress,
    Success,          // an answer with a status below 400 (or a local file read whole)
    ConnectionError,  // no complete answer: refused, unreachable, dropped, timed out, aborted, unreadable file
    ProtocolError,    // the server answered with a status of 400 or more, or with a Content-Length that is no
                      // number or disagrees with another one (a body shorter than announced is a ConnectionError)
    DataError,        // the answer arrived but its body could not be kept (too large, file not writable, ...)
};

const char* ToString(RequestResult result);
inline std::ostream& operator<<(std::ostream& out, RequestResult result) { return out << ToString(result); }

using Headers = std::vector<std::pair<std::string, std::string>>;

// Defaults a caller may raise per request: the largest body kept in memory, and the time without a byte moving
// after which a request fails.
inline constexpr std::int64_t kDefaultMaxBodyBytes = std::int64_t{256} << 20;  // 256 MiB
inline constexpr double kDefaultStallTimeoutSeconds = 30;
// Smallest body whose download digest is taken while it is written (see SetDownloadDigest).
inline constexpr std::int64_t kStreamDigestMinBytes = std::int64_t{4} << 20;  // 4 MiB

namespace detail {
struct RequestState;
}

class WebRequest {
public:
    // An empty handle (IsValid() false).
    WebRequest() = default;
    WebRequest(std::string url, std::string method);

    static WebRequest Get(std::string url);
    // POST of the body bytes as they are, with the given content type ("" sends none).
    static WebRequest Post(std::string url, std::string body, std::string contentType);
    static WebRequest Head(std::string url);

    bool IsValid() const { return owner_ != nullptr; }
    explicit operator bool() const { return IsValid(); }

    // --- Request (before Send) ---
    // http:// and https:// go to the network; file:// URLs and plain paths read local files.
    const std::string& Url() const;
    void SetUrl(std::string url);
    const std::string& Method() const;
    // Replaces a header of the same name (names compare case-insensitively).
    void SetRequestHeader(std::string_view name, std::string value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    const Headers& RequestHeaders() const;
    void SetUploadData(std::string body);
    const std::string& UploadData() const;
    // Seconds; 0 or less means no limit. Defaults: 15 s to connect, no total limit, kDefaultStallTimeoutSeconds
    // (30 s) of stall.
    void SetConnectTimeout(double seconds);
    void SetTimeout(double seconds);
    // Fails the request when no byte moves for this long (measured by our own timer, not averaged), as
    // ConnectionError.
    void SetStallTimeout(double seconds);
    // Asks for bytes first..last (inclusive; no last: to the end). Sets the Range header.
    void SetRange(std::int64_t first, std::optional<std::int64_t> last = std::nullopt);
    // Streams a successful body (200/206) into a file instead of memory. With resume, an existing partial file is
    // continued: the request asks for the bytes from its size on; 206 appends, 200 rewrites the file, any other
    // answer leaves it as it was. Error bodies stay in memory (Text()).
    void SetDownloadFile(std::filesystem::path path, bool resume = false);
    const std::optional<std::filesystem::path>& DownloadFile() const;
    // Asks for the SHA-256 of the download file, taken on a thread of its own while the body is written, for a
    // body of at least kStreamDigestMinBytes written from the file's start. DownloadSha256 gives it after a
    // successful transfer; none otherwise (a smaller body, a resumed file, a failure), and the caller hashes the
    // file itself.
    void SetDownloadDigest(bool digest);
    const std::optional<std::string>& DownloadSha256() const;
    // Largest body kept: in memory (default kDefaultMaxBodyBytes, 256 MiB), or the size the download file may reach (default: no
    // limit). For a file the limit counts the whole file, so a resumed answer (206) may bring at most the limit
    // minus the bytes already there, while a 200 that rewrites the file may bring the limit. An answer whose
    // Content-Length is over it fails before its first byte (the file stays as it was); one that grows past it
    // fails when it does, the file then holds what came before. Both end as DataError.
    // A negative value restores the defaults.
    void SetMaxBodyBytes(std::int64_t bytes);
    void SetRedirectLimit(int redirects);
    // Stage of the frame at which completion reaches the main thread (default Update).
    void SetCompletionStage(engine::Stage stage);

    // --- Sending ---
    // Starts the request; returns this request, which is the awaitable operation. Throws std::logic_error when
    // the request was already sent or disposed.
    WebRequest& Send();
    // Sends and blocks the calling thread until the transfer has ended; the request is then done. For threads
    // other than the main thread (the main thread must not wait on the network). Completion callbacks still run
    // on the main thread.
    WebRequest& SendAndWait();
    bool IsSent() const;

    // Done once the main thread has seen the transfer end (or the request was disposed). Any thread.
    bool IsDone() const;
    // fn runs once on the main thread when the request is done; at once when it already is (posted when called
    // from another thread). Callbacks still waiting when the request is disposed are dropped, not run: a waiter
    // owns a handle, so disposal before the end means the waiter itself is being torn down.
    void OnCompleted(std::function<void()> fn);

    // --- Answer (once done) ---
    RequestResult Result() const;
    // HTTP status of the final answer; 0 when no answer came and for local files.
    long ResponseCode() const;
    // Why the request failed ("" on success): a transport error, "HTTP/1.1 404 Not Found", a time-out, ...
    std::string Error() const;
    // The body kept in memory (empty after Dispose, and when it went to a file).
    std::string Text() const;
    std::span<const std::uint8_t> Data() const;
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    Headers ResponseHeaders() const;

    // --- Progress (any thread, also while running) ---
    std::int64_t DownloadedBytes() const;
    // Content-Length of the answer being received; -1 when unknown.
    std::int64_t ExpectedBytes() const;
    // 0..1; 1 once done.
    float DownloadProgress() const;
    std::int64_t UploadedBytes() const;

    // Cancels a running transfer and frees its handle and body. A request that was not done yet becomes done
    // as ConnectionError "Request aborted" (its waiting callbacks are dropped). Safe to call more than once.
    void Dispose();
    bool IsDisposed() const;

private:
    struct Owner;
    detail::RequestState& State() const;
    detail::RequestState& Unsent(const char* what) const;
    std::shared_ptr<Owner> owner_;
};

static_assert(engine::AsyncOperation<WebRequest>);

// Certificates that HTTPS servers must chain to, process-wide: a PEM file of CA certificates used instead of the
// system's store (an empty path, the default, means the system's store). Peer certificate and host name are always
// checked; nothing turns that off. A request takes the setting when it is sent. Any thread.
void SetCaBundle(std::filesystem::path pemFile);
std::filesystem::path CaBundle();

// The most transfers that run at once over the network, process-wide; more wait in order. 0: no limit (default).
void SetMaxConcurrentRequests(int limit);
int MaxConcurrentRequests();
// Transfers on the network now, and waiting for a free slot.
int ActiveRequests();
int QueuedRequests();

}  // namespace platform::http

template <>
struct fmt::formatter<platform::http::RequestResult> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(platform::http::RequestResult r, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(platform::http::ToString(r), ctx);
    }
};
