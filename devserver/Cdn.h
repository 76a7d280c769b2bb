#pragma once
// Serves a folder as a CDN: GET/HEAD with single byte ranges, and faults injected per path or for every path.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace devserver {

struct Fault {
    int status = 0;                     // answer with this status instead of the file
    double delaySeconds = 0;            // wait before answering
    std::int64_t throttleBytesPerSecond = 0;
    std::int64_t stallAfterBytes = -1;  // after this many body bytes, send nothing for stallSeconds
    double stallSeconds = 0;
    std::int64_t dropAfterBytes = -1;   // close the connection after this many body bytes
    std::int64_t corruptOffset = -1;    // flip the bits of corruptCount bytes from this file offset on
    std::int64_t corruptCount = 1;
    bool ignoreRange = false;           // answer 200 with the whole file even when a range was asked
    bool chunked = false;               // send the body without a Content-Length (chunked transfer coding)
    int times = -1;                     // requests it applies to; -1: all

    static Fault FromJson(const nlohmann::ordered_json& j);
    nlohmann::ordered_json ToJson() const;
};

class Cdn : public Part {
public:
    // Serves root under the URL prefix mount ("/": the whole server, beside the other parts' paths).
    explicit Cdn(std::filesystem::path root, std::string mount = "/");
    void Register(DevServer& server) override;

    // Faults: for one request path ("/Android/a.bundle"), or for every path without one of its own.
    void SetFault(const std::string& path, Fault fault);
    void SetGlobalFault(Fault fault);
    void ClearFaults();

    // What was asked: requests per path, the Range headers sent for it ("" when none), in order.
    int Requests(const std::string& path) const;
    std::vector<std::string> RangeHeaders(const std::string& path) const;
    // Body bytes handed to the connection for the path (what the client could have received at most).
    std::int64_t BytesSent(const std::string& path) const;
    int TotalRequests() const;
    // Answers being sent now, and the most at once (an answer counts until its last byte is handed out).
    int InFlight() const;
    int MaxInFlight() const;
    void ResetStats();
    nlohmann::ordered_json StatsJson() const;

    const std::filesystem::path& Root() const { return root_; }

private:
    void Serve(const Request& req, Response& res);
    std::optional<Fault> TakeFault(const std::string& path);
    void Begin();
    void Finish();
    void CountSent(const std::string& path, std::int64_t bytes);

    std::filesystem::path root_;
    std::string mount_;
    DevServer* server_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, Fault> faults_;
    std::optional<Fault> globalFault_;
    struct PathStats {
        int requests = 0;
        std::vector<std::string> ranges;
        std::int64_t bytesSent = 0;
    };
    std::map<std::string, PathStats> stats_;
    int total_ = 0;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};

}  // namespace devserver
