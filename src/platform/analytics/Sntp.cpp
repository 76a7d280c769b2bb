#include "platform/analytics/Sntp.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/analytics/NetworkError.h"

namespace platform::analytics {
namespace {

constexpr std::uint64_t kNtpToUnix = 2208988800ULL;  // seconds from 1900 to 1970

using Clock = std::chrono::system_clock;

std::uint64_t ToNtp(Clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    std::uint64_t secs = static_cast<std::uint64_t>(ns / 1000000000) + kNtpToUnix;
    std::uint64_t frac = (static_cast<std::uint64_t>(ns % 1000000000) << 32) / 1000000000;
    return (secs << 32) | frac;
}

// Nanoseconds since 1970 of an NTP timestamp.
std::int64_t FromNtp(std::uint64_t ntp) {
    std::int64_t secs = static_cast<std::int64_t>(ntp >> 32) - static_cast<std::int64_t>(kNtpToUnix);
    std::int64_t frac = static_cast<std::int64_t>(((ntp & 0xffffffffULL) * 1000000000ULL) >> 32);
    return secs * 1000000000 + frac;
}

std::uint64_t Read64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void Write64(unsigned char* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xff);
        v >>= 8;
    }
}

struct HostPort {
    std::string host;
    std::string port = "123";
};

HostPort Split(const std::string& server) {
    HostPort hp;
    if (!server.empty() && server.front() == '[') {
        auto close = server.find(']');
        if (close == std::string::npos) throw NetworkError("NTP server \"" + server + "\" is not a host name");
        hp.host = server.substr(1, close - 1);
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':') throw NetworkError("NTP server \"" + server + "\" is not a host name");
            hp.port = server.substr(close + 2);
        }
    } else if (auto colon = server.find(':'); colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        hp.host = server.substr(0, colon);
        hp.port = server.substr(colon + 1);
    } else {
        hp.host = server;
    }
    if (hp.host.empty() || hp.port.empty()) throw NetworkError("NTP server \"" + server + "\" is not a host name");
    return hp;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

SntpResult QuerySntp(const std::string& server, std::chrono::milliseconds timeout) {
    if (server.empty()) throw NetworkError("no NTP server configured");
    HostPort hp = Split(server);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &found); rc != 0)
        throw NetworkError(fmt::format("NTP server {} not found: {}", server, gai_strerror(rc)));
    Fd sock;
    int lastErrno = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        sock.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock.fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (::connect(sock.fd, a->ai_addr, a->ai_addrlen) == 0) break;
        lastErrno = errno;
        ::close(sock.fd);
        sock.fd = -1;
    }
    freeaddrinfo(found);
    if (sock.fd < 0) throw NetworkError(fmt::format("cannot reach NTP server {}: {}", server, std::strerror(lastErrno)));

    std::array<unsigned char, 48> request{};
    request[0] = 0x23;  // LI 0, version 4, mode 3 (client)
    auto t0 = Clock::now();
    std::uint64_t sent = ToNtp(t0);
    Write64(&request[40], sent);
    if (::send(sock.fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
        throw NetworkError(fmt::format("cannot send to NTP server {}: {}", server, std::strerror(errno)));

    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<unsigned char, 512> answer{};
    ssize_t got = -1;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw NetworkError(fmt::format("no answer from NTP server {} within {} ms", server, timeout.count()));
        pollfd p{sock.fd, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) throw NetworkError(fmt::format("NTP server {}: {}", server, std::strerror(errno)));
        if (rc == 0) continue;
        got = ::recv(sock.fd, answer.data(), answer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)  // ICMP port unreachable arrives here as ECONNREFUSED
            throw NetworkError(fmt::format("NTP server {}: {}", server, std::strerror(errno)));
        break;
    }
    auto t3 = Clock::now();
    if (got < 48) throw NetworkError(fmt::format("NTP server {} sent {} bytes, not an answer", server, got));
    int mode = answer[0] & 0x7;
    int version = (answer[0] >> 3) & 0x7;
    int stratum = answer[1];
    if (mode != 4 || version < 1 || version > 4)
        throw NetworkError(fmt::format("NTP server {} sent a packet of mode {} version {}, not an answer", server, mode, version));
    if (stratum == 0 || stratum > 15)
        throw NetworkError(fmt::format("NTP server {} refused the request (stratum {})", server, stratum));
    if (Read64(&answer[24]) != sent) throw NetworkError(fmt::format("NTP server {} answered another request", server));
    std::uint64_t receive = Read64(&answer[32]), transmit = Read64(&answer[40]);
    if (receive == 0 || transmit == 0) throw NetworkError(fmt::format("NTP server {} sent no time", server));

    std::int64_t n0 = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    std::int64_t n3 = std::chrono::duration_cast<std::chrono::nanoseconds>(t3.time_since_epoch()).count();
    std::int64_t n1 = FromNtp(receive), n2 = FromNtp(transmit);
    SntpResult result;
    result.offset = std::chrono::milliseconds(((n1 - n0) + (n2 - n3)) / 2 / 1000000);
    result.roundTrip = std::chrono::milliseconds(((n3 - n0) - (n2 - n1)) / 1000000);
    return result;
}

}  // namespace platform::analytics
