/*
 * Runs one set of routes on an HTTP listener and, with a certificate, on an HTTPS one. Parts are
 * added first; Start lets them record their routes, installs these on each listener, binds the
 * ports and then starts one accepting thread per listener. Handlers run on pool threads and share
 * the connection counters and the stop flag. Stop raises that flag, wakes handlers waiting in
 * Sleep and joins the listener threads.
 */
#include "devserver/DevServer.h"

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <nlohmann/json.hpp>

namespace devserver {

// Runs each connection on a pool thread and counts the connections being served.
class DevServer::CountingQueue : public httplib::TaskQueue {
public:
    // Each listener gets a queue and pool of its own, but both report to the same DevServer, so
    // its counters cover HTTP and HTTPS together.
    CountingQueue(std::size_t threads, DevServer& server) : pool_(threads), server_(server) {}
    void enqueue(std::function<void()> fn) override {
        // Counting happens inside the task: a connection waiting for a free thread is not yet
        // counted.
        pool_.enqueue([this, fn = std::move(fn)] {
            server_.ConnectionOpened();
            fn();
            server_.ConnectionClosed();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    DevServer& server_;
};

namespace {

// The queued OpenSSL errors of this thread as one text.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text.empty() ? "no reason given" : text;
}

// The setup callback runs inside the SSLServer constructor, so capturing locals by reference
// works. It reports failure only as false; error carries the reason out to the exception below.
std::unique_ptr<httplib::SSLServer> MakeTlsServer(const std::string& cert, const std::string& key) {
    std::string error;
    auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
        // Drops errors left by earlier OpenSSL calls on this thread, which would otherwise show up
        // in the message.
        ERR_clear_error();
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1) {
            error = fmt::format("cannot load the TLS certificate {}: {}", cert, OpenSslErrors());
            return false;
        }
        // Loaded after the certificate, so OpenSSL also refuses a key that does not belong to it.
        if (SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            error = fmt::format("cannot load the TLS key {}: {}", key, OpenSslErrors());
            return false;
        }
        return true;
    });
    if (!server->is_valid()) throw std::runtime_error("DevServer: " + (error.empty() ? "cannot set up TLS" : error));
    return server;
}

}  // namespace

void JsonError(Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(nlohmann::ordered_json{{"error", message}}.dump(), "application/json");
}

DevServer::DevServer() = default;

// A std::thread destroyed while joinable terminates the process, so the listeners must be joined
// first.
DevServer::~DevServer() { Stop(); }

void DevServer::Add(std::shared_ptr<Part> part) {
    if (running_) throw std::logic_error("DevServer: parts are added before Start");
    parts_.push_back(std::move(part));
}

// Only records the route; Start installs it. An unsupported method is therefore reported by Start,
// and a route added later has no effect.
void DevServer::Route(const std::string& method, std::string pattern, Handler handler) {
    routes_.push_back({method, std::move(pattern), std::move(handler)});
}

void DevServer::Fallback(const std::string& method, std::string pattern, Handler handler) {
    fallbacks_.push_back({method, std::move(pattern), std::move(handler)});
}

void DevServer::Install(httplib::Server& server, const RouteEntry& route) {
    Handler h = route.handler;
    if (route.method == "GET") server.Get(route.pattern, h);
    else if (route.method == "POST") server.Post(route.pattern, h);
    else if (route.method == "PUT") server.Put(route.pattern, h);
    else if (route.method == "DELETE") server.Delete(route.pattern, h);
    else if (route.method == "PATCH") server.Patch(route.pattern, h);
    else throw std::invalid_argument("DevServer: unsupported method " + route.method);
}

void DevServer::SetTls(std::string certFile, std::string keyFile, int tlsPort) {
    if (running_) throw std::logic_error("DevServer: TLS is set before Start");
    // HasTls looks only at the certificate path, so an empty one would silently leave HTTPS off.
    if (certFile.empty() || keyFile.empty()) throw std::invalid_argument("DevServer: TLS needs a certificate and a key");
    tlsCert_ = std::move(certFile);
    tlsKey_ = std::move(keyFile);
    tlsPortAsked_ = tlsPort;
}

// Runs once per listener, before it is bound. Settings such as keep-alive are read here, so
// changing them afterwards does not reach a running server.
void DevServer::Configure(httplib::Server& server) {
    // httplib takes the first pattern that matches in order of installation; that order alone
    // makes fallbacks come last.
    for (auto& r : routes_) Install(server, r);
    for (auto& r : fallbacks_) Install(server, r);
    // httplib takes ownership of the queue it gets here.
    server.new_task_queue = [this] { return new CountingQueue(32, *this); };
    // A count of 1 closes the connection after one answer.
    server.set_keep_alive_max_count(keepAlive_ ? 100 : 1);
    server.set_keep_alive_timeout(keepAlive_ ? 5 : 1);
    server.set_read_timeout(10);
    server.set_write_timeout(30);
    server.set_payload_max_length(std::size_t{256} << 20);
    // Turns an exception from a handler into a JSON answer with status 500, for example when
    // "path" in a posted fault is not a string.
    server.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        JsonError(res, 500, what);
    });
    if (logger_) {
        server.set_logger([this](const Request& req, const Response& res) {
            logger_(fmt::format("{} {} {}", req.method, req.path, res.status));
        });
    }
    if (host_ == "::1") server.set_address_family(AF_INET6);
}

// Binding is separate from accepting, so a taken port throws in the caller of Start and an
// ephemeral port is known before any thread runs.
int DevServer::Bind(httplib::Server& server, int port, const char* what) {
    if (port == 0) {
        int bound = server.bind_to_any_port(host_);
        if (bound <= 0) throw std::runtime_error(fmt::format("DevServer: cannot bind an ephemeral {} port on {}", what, host_));
        return bound;
    }
    if (!server.bind_to_port(host_, port))
        throw std::runtime_error(fmt::format("DevServer: cannot bind {}:{} ({})", host_, port, what));
    return port;
}

// Returns once the listener is running. On a timeout it calls Stop, which also ends a listener
// started earlier; this needs running_ to be set already.
void DevServer::Listen(httplib::Server& server, std::thread& thread, int port) {
    thread = std::thread([&server] { server.listen_after_bind(); });
    // listen_after_bind marks the server running before it accepts; stop() before that would be lost.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error(fmt::format("DevServer: {}:{} did not start listening", host_, port));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int DevServer::Start(int port, const std::string& host) {
    if (running_) throw std::logic_error("DevServer: already started");
    if (host != "127.0.0.1" && host != "::1" && host != "localhost")
        throw std::invalid_argument("DevServer: only loopback addresses are served, not " + host);
    // Fixed to the IPv4 address, so the bound address and the one in BaseUrl agree however the
    // system resolves the name.
    host_ = host == "localhost" ? "127.0.0.1" : host;
    stopping_ = false;
    // Comes first, so a bad certificate fails before parts register or a port is taken.
    if (HasTls()) https_ = MakeTlsServer(tlsCert_, tlsKey_);
    // Fills the route lists that Configure reads next.
    for (auto& part : parts_) part->Register(*this);
    Configure(http_);
    if (https_) Configure(*https_);

    port_ = Bind(http_, port, "HTTP");
    if (https_) tlsPort_ = Bind(*https_, tlsPortAsked_, "HTTPS");
    running_ = true;
    Listen(http_, thread_, port_);
    if (https_) Listen(*https_, tlsThread_, tlsPort_);
    return port_;
}

// Does nothing unless running, so the destructor may follow an explicit call. Must not be called
// from a handler: the join waits for the pool, which waits for that handler.
void DevServer::Stop() {
    if (!running_) return;
    {
        // Setting the flag under the mutex closes the gap between a sleeper's check and its wait,
        // where the notification would be lost.
        std::lock_guard lock(sleepMutex_);
        stopping_ = true;
    }
    // Wakes sleepers before the joins; otherwise a handler in a long stall would hold up Stop for
    // all of it.
    sleepCv_.notify_all();
    http_.stop();
    if (https_) https_->stop();
    if (thread_.joinable()) thread_.join();
    if (tlsThread_.joinable()) tlsThread_.join();
    running_ = false;
}

std::string DevServer::BaseUrl() const {
    // An IPv6 address needs brackets in a URL to set its colons apart from the port.
    return host_ == "::1" ? fmt::format("http://[::1]:{}", port_) : fmt::format("http://{}:{}", host_, port_);
}

std::string DevServer::TlsBaseUrl() const {
    return host_ == "::1" ? fmt::format("https://[::1]:{}", tlsPort_) : fmt::format("https://{}:{}", host_, tlsPort_);
}

bool DevServer::Sleep(double seconds) {
    std::unique_lock lock(sleepMutex_);
    // wait_for returns the predicate's value: true once stopping, false when the time ran out,
    // hence the negation. With 0 seconds it just reports the current state.
    return !sleepCv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_.load(); });
}

void DevServer::ResetConnectionStats() {
    // Open connections remain counted, so the maximum restarts from them: with 3 open it becomes
    // 3. A reset requested over HTTP counts its own connection.
    maxConnections_ = connections_.load();
    totalConnections_ = 0;
}

void DevServer::ConnectionOpened() {
    int now = ++connections_;
    ++totalConnections_;
    int seen = maxConnections_.load();
    // A failed exchange reloads seen. With now 5 and seen 3, another thread may store 6 first;
    // seen then becomes 6 and the loop ends without lowering the maximum.
    while (now > seen && !maxConnections_.compare_exchange_weak(seen, now)) {
    }
}

void DevServer::ConnectionClosed() { --connections_; }

}  // namespace devserver
