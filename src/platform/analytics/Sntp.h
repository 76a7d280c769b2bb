#pragma once
// One SNTP (version 4, client mode) exchange over UDP.
//   auto offset = QuerySntp("127.0.0.1:12345", std::chrono::milliseconds(1000));
// Threads: any; blocks the caller for at most the timeout (plus name resolution).
#include <chrono>
#include <cstdint>
#include <string>

namespace platform::analytics {

struct SntpResult {
    // Server clock minus local clock.
    std::chrono::milliseconds offset{0};
    std::chrono::milliseconds roundTrip{0};
};

// server: "host", "host:port" or "[v6]:port" (port 123 by default). Throws NetworkError when the name does not
// resolve, nothing answers in time, or the answer is not a server's answer to this request.
SntpResult QuerySntp(const std::string& server, std::chrono::milliseconds timeout);

}  // namespace platform::analytics
