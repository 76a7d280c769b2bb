#include "devserver/NtpResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace devserver {
namespace {

constexpr std::uint64_t kNtpToUnix = 2208988800ULL;

std::uint64_t NtpNow(std::int64_t offsetMillis) {
    auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(offsetMillis);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::uint64_t secs = static_cast<std::uint64_t>(ns / 1000000000) + kNtpToUnix;
    std::uint64_t frac = (static_cast<std::uint64_t>(ns % 1000000000) << 32) / 1000000000;
    return (secs << 32) | frac;
}

void Write64(unsigned char* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xff);
        v >>= 8;
    }
}

}  // namespace

NtpResponder::~NtpResponder() { Stop(); }

int NtpResponder::Start(int port, const std::string& host) {
    if (fd_ >= 0) throw std::logic_error("NtpResponder already started");
    if (port < 0 || port > 65535) throw std::invalid_argument(fmt::format("port {} is outside 0-65535", port));
    sockaddr_storage addr{};
    socklen_t len = 0;
    int family = 0;
    if (host == "127.0.0.1") {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(sockaddr_in);
        family = AF_INET;
    } else if (host == "::1") {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        a->sin6_addr = in6addr_loopback;
        len = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        throw std::invalid_argument("NtpResponder listens on 127.0.0.1 or ::1 only, not " + host);
    }
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(fmt::format("cannot make a UDP socket: {}", std::strerror(errno)));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        throw std::runtime_error(fmt::format("cannot bind {}:{} (udp)", host, port));
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    host_ = host;
    fd_ = fd;
    stopping_.store(false);
    thread_ = std::thread([this] { Serve(); });
    return port_;
}

void NtpResponder::Stop() {
    if (fd_ < 0) return;
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    fd_ = -1;
}

std::string NtpResponder::Address() const {
    return host_.find(':') != std::string::npos ? fmt::format("[{}]:{}", host_, port_) : fmt::format("{}:{}", host_, port_);
}

void NtpResponder::Serve() {
    std::array<unsigned char, 512> in{};
    while (!stopping_.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        requests_.fetch_add(1);
        auto receive = NtpNow(offsetMillis_.load());
        switch (behaviour_.load()) {
            case Behaviour::Silence:
                break;
            case Behaviour::Garbage: {
                static const char garbage[] = "this is not an NTP packet";
                ::sendto(fd_, garbage, sizeof garbage - 1, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
                break;
            }
            case Behaviour::Answer: {
                if (n < 48) break;
                std::array<unsigned char, 48> out{};
                out[0] = 0x24;  // LI 0, version 4, mode 4 (server)
                out[1] = 1;     // stratum: primary
                out[2] = in[2];
                out[3] = 0xEC;  // precision about 2^-20 s
                std::memcpy(&out[12], "LOCL", 4);
                Write64(&out[16], receive);
                std::memcpy(&out[24], &in[40], 8);  // originate = the client's transmit time
                Write64(&out[32], receive);
                Write64(&out[40], NtpNow(offsetMillis_.load()));
                ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
                break;
            }
        }
    }
}

}  // namespace devserver
