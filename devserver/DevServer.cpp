#include "devserver/DevServer.h"

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace devserver {

// Runs each connection on a pool thread and counts the connections being served.
class DevServer::CountingQueue : public httplib::TaskQueue {
public:
    CountingQueue(std::size_t threads, DevServer& server) : pool_(threads), server_(server) {}
    void enqueue(std::function<void()> fn) override {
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

void JsonError(Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(nlohmann::ordered_json{{"error", message}}.dump(), "application/json");
}

DevServer::DevServer() = default;

DevServer::~DevServer() { Stop(); }

void DevServer::Add(std::shared_ptr<Part> part) {
    if (running_) throw std::logic_error("DevServer: parts are added before Start");
    parts_.push_back(std::move(part));
}

void DevServer::Route(const std::string& method, std::string pattern, Handler handler) {
    routes_.push_back({method, std::move(pattern), std::move(handler)});
}

void DevServer::Fallback(const std::string& method, std::string pattern, Handler handler) {
    fallbacks_.push_back({method, std::move(pattern), std::move(handler)});
}

void DevServer::Install(const RouteEntry& route) {
    Handler h = route.handler;
    if (route.method == "GET") http_.Get(route.pattern, h);
    else if (route.method == "POST") http_.Post(route.pattern, h);
    else if (route.method == "PUT") http_.Put(route.pattern, h);
    else if (route.method == "DELETE") http_.Delete(route.pattern, h);
    else if (route.method == "PATCH") http_.Patch(route.pattern, h);
    else throw std::invalid_argument("DevServer: unsupported method " + route.method);
}

int DevServer::Start(int port, const std::string& host) {
    if (running_) throw std::logic_error("DevServer: already started");
    if (host != "127.0.0.1" && host != "::1" && host != "localhost")
        throw std::invalid_argument("DevServer: only loopback addresses are served, not " + host);
    host_ = host == "localhost" ? "127.0.0.1" : host;
    stopping_ = false;
    for (auto& part : parts_) part->Register(*this);
    for (auto& r : routes_) Install(r);
    for (auto& r : fallbacks_) Install(r);

    http_.new_task_queue = [this] { return new CountingQueue(32, *this); };
    http_.set_keep_alive_max_count(keepAlive_ ? 100 : 1);
    http_.set_keep_alive_timeout(keepAlive_ ? 5 : 1);
    http_.set_read_timeout(10);
    http_.set_write_timeout(30);
    http_.set_payload_max_length(std::size_t{256} << 20);
    http_.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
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
        http_.set_logger([this](const Request& req, const Response& res) {
            logger_(fmt::format("{} {} {}", req.method, req.path, res.status));
        });
    }
    if (host_ == "::1") http_.set_address_family(AF_INET6);

    if (port == 0) {
        port_ = http_.bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("DevServer: cannot bind an ephemeral port on " + host_);
    } else {
        if (!http_.bind_to_port(host_, port))
            throw std::runtime_error(fmt::format("DevServer: cannot bind {}:{}", host_, port));
        port_ = port;
    }
    running_ = true;
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // listen_after_bind marks the server running before it accepts; stop() before that would be lost.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!http_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error(fmt::format("DevServer: {}:{} did not start listening", host_, port_));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

void DevServer::Stop() {
    if (!running_) return;
    {
        std::lock_guard lock(sleepMutex_);
        stopping_ = true;
    }
    sleepCv_.notify_all();
    http_.stop();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

std::string DevServer::BaseUrl() const {
    return host_ == "::1" ? fmt::format("http://[::1]:{}", port_) : fmt::format("http://{}:{}", host_, port_);
}

bool DevServer::Sleep(double seconds) {
    std::unique_lock lock(sleepMutex_);
    return !sleepCv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_.load(); });
}

void DevServer::ResetConnectionStats() {
    maxConnections_ = connections_.load();
    totalConnections_ = 0;
}

void DevServer::ConnectionOpened() {
    int now = ++connections_;
    ++totalConnections_;
    int seen = maxConnections_.load();
    while (now > seen && !maxConnections_.compare_exchange_weak(seen, now)) {
    }
}

void DevServer::ConnectionClosed() { --connections_; }

}  // namespace devserver
