#pragma once
// A loopback SNTP server for tests and the dev server program: answers each request on its UDP port with its own
// clock shifted by an offset, or stays silent, or answers with bytes that are no NTP packet.
//   devserver::NtpResponder ntp;
//   int port = ntp.Start();               // 127.0.0.1, ephemeral port
//   ntp.SetOffset(std::chrono::milliseconds(90'000));
// Threads: one thread serves the port; every method may be called from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace devserver {

class NtpResponder {
public:
    enum class Behaviour { Answer, Silence, Garbage };

    NtpResponder() = default;
    ~NtpResponder();  // stops
    NtpResponder(const NtpResponder&) = delete;
    NtpResponder& operator=(const NtpResponder&) = delete;

    // Binds host:port (port 0: ephemeral) and returns the port. Only loopback hosts are accepted
    // (std::invalid_argument); a port in use is std::runtime_error "cannot bind HOST:PORT (udp)".
    int Start(int port = 0, const std::string& host = "127.0.0.1");
    void Stop();
    int Port() const { return port_; }
    // "127.0.0.1:PORT" ("[::1]:PORT"), as the analytics client takes it.
    std::string Address() const;

    void SetOffset(std::chrono::milliseconds offset) { offsetMillis_.store(offset.count()); }
    void SetBehaviour(Behaviour behaviour) { behaviour_.store(behaviour); }
    // Requests received so far.
    std::int64_t Requests() const { return requests_.load(); }

private:
    void Serve();
    int fd_ = -1;
    int port_ = 0;
    std::string host_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> offsetMillis_{0};
    std::atomic<Behaviour> behaviour_{Behaviour::Answer};
    std::atomic<std::int64_t> requests_{0};
};

}  // namespace devserver
