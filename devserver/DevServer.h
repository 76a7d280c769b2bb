#pragma once
// A small HTTP server on the loopback interface made of parts (CDN, version service, event receivers, ...), each
// registering handlers for its paths. Tests start it in process on an ephemeral port; lantern-devserver runs it.
// With a certificate and key (SetTls) the same routes are also served over HTTPS on a port of their own.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Regex.h"
#include <httplib.h>

namespace devserver {

using Request = httplib::Request;
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;

class DevServer;

class Part {
public:
    virtual ~Part() = default;
    // Registers the part's handlers; called once, by Start.
    virtual void Register(DevServer& server) = 0;
};

class DevServer {
public:
    DevServer();
    ~DevServer();  // stops
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Adds a part before Start.
    template <class T, class... Args>
    T& Emplace(Args&&... args) {
        auto part = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *part;
        Add(std::move(part));
        return ref;
    }
    void Add(std::shared_ptr<Part> part);

    // For parts: a handler for METHOD (GET, POST, PUT, DELETE; GET also answers HEAD) and a path regex.
    // Fallback routes are tried after every ordinary route. GET / answers with an index of every route.
    void Route(const std::string& method, std::string pattern, Handler handler);
    void Fallback(const std::string& method, std::string pattern, Handler handler);

    // Before Start: also listen for HTTPS on tlsPort (0: ephemeral) with the PEM certificate chain (leaf first)
    // and its private key.
    void SetTls(std::string certFile, std::string keyFile, int tlsPort = 0);
    bool HasTls() const { return !tlsCert_.empty(); }

    // Listens on host:port (port 0: ephemeral), and on the TLS port when set, and returns the HTTP port. Only
    // loopback hosts and ports 0-65535 are accepted (std::invalid_argument). Throws std::runtime_error
    // "cannot bind HOST:PORT" when a port is in use (a socket is never shared with another listener), or when
    // the certificate and key cannot be loaded.
    int Start(int port = 0, const std::string& host = "127.0.0.1");
    void Stop();
    bool IsRunning() const { return running_.load(); }
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    std::string Url(const std::string& path) const { return BaseUrl() + path; }
    // "https://127.0.0.1:TLSPORT"
    std::string TlsBaseUrl() const;
    std::string TlsUrl(const std::string& path) const { return TlsBaseUrl() + path; }
    // The base URL of the listener that received the request.
    std::string BaseUrlOf(const Request& req) const { return req.ssl ? TlsBaseUrl() : BaseUrl(); }

    // Keep connections open between requests (default off: every answer closes its connection).
    void SetKeepAlive(bool on) { keepAlive_ = on; }
    // Writes one line per request to the function (method, path, status).
    void SetLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }

    // Waits, interrupted by Stop; false when the server is stopping (handlers then give up).
    bool Sleep(double seconds);
    bool Stopping() const { return stopping_.load(); }

    // Connections being served now, the most at once, and all so far.
    int Connections() const { return connections_.load(); }
    int MaxConnections() const { return maxConnections_.load(); }
    std::int64_t TotalConnections() const { return totalConnections_.load(); }
    void ResetConnectionStats();

private:
    class CountingQueue;
    struct RouteEntry {
        std::string method;
        std::string pattern;
        Handler handler;
    };
    void Install(httplib::Server& server, const RouteEntry& route);
    void Configure(httplib::Server& server);
    int Bind(httplib::Server& server, int port, const char* what);
    void Listen(httplib::Server& server, std::thread& thread, int port);
    std::string Index() const;
    void ConnectionOpened();
    void ConnectionClosed();

    httplib::Server http_;
    std::unique_ptr<httplib::SSLServer> https_;
    std::string tlsCert_, tlsKey_;
    int tlsPortAsked_ = 0;
    int tlsPort_ = 0;
    std::thread tlsThread_;
    std::vector<std::shared_ptr<Part>> parts_;
    std::vector<RouteEntry> routes_;
    std::vector<RouteEntry> fallbacks_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepCv_;
    int port_ = 0;
    std::string host_;
    bool keepAlive_ = false;
    std::function<void(const std::string&)> logger_;
    std::atomic<int> connections_{0};
    std::atomic<int> maxConnections_{0};
    std::atomic<std::int64_t> totalConnections_{0};
};

// Writes a JSON error answer: {"error": message} (bytes of message that are not UTF-8 written as "\xHH").
void JsonError(Response& res, int status, const std::string& message);

// Longest wait an answer table or a fault may ask for (delay, stall).
inline constexpr double kMaxDelaySeconds = 600;
// Throw BadInput (devserver/Json.h) unless status is an HTTP status (100-599; 0 too when allowZero) or seconds
// lies in 0..kMaxDelaySeconds; what names the field.
void CheckStatus(int status, bool allowZero);
void CheckDelay(double seconds, const char* what);

}  // namespace devserver
