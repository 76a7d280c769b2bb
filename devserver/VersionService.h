#pragma once
// The version service: POST /v1/check with {"upgradePath":..,"currentVersion":..,"privilege":0} (compact JSON,
// content type application/json), answered from a table. Every request body is recorded.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace devserver {

// One row of the table. A row matches when each criterion it has equals the request's value.
struct VersionAnswer {
    std::optional<std::string> currentVersion;
    std::optional<std::string> upgradePath;
    // The answer object; texts "${base}" inside it become the server's base URL.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    int status = 200;
    double delaySeconds = 0;
    std::optional<std::string> rawBody;  // sent as it is instead of body (e.g. broken JSON)

    // {"resCode": code, "urls": {"cdn": cdn, "global": global}, "onlineVersion": .., "cluster_name": ..}
    static VersionAnswer Make(std::optional<int> resCode, std::string cdn, std::string global,
                              std::optional<std::string> onlineVersion = std::nullopt,
                              std::optional<std::string> clusterName = std::nullopt);
    static VersionAnswer FromJson(const nlohmann::ordered_json& j);
};

class VersionService : public Part {
public:
    void Register(DevServer& server) override;

    // Rows are tried in order; when none matches, the default answer: resCode 0, cdn "${base}/",
    // global "${base}/global/", onlineVersion (SetDefaultOnlineVersion, "" until set), cluster_name "dev".
    void SetTable(std::vector<VersionAnswer> rows);
    void SetDefaultOnlineVersion(std::string version);
    void AddAnswer(VersionAnswer row);
    // {"answers": [ {"match": {"currentVersion": .., "upgradePath": ..}, "body": {..}, "status": .., "delay": ..,
    //   "rawBody": ..}, ...]}
    void LoadTable(const nlohmann::ordered_json& table);

    struct Received {
        std::string body;
        std::string contentType;
        bool valid;
    };
    std::vector<Received> Requests() const;
    std::vector<std::string> RequestBodies() const;

    // Checks a request; "" when it is well formed, else why not.
    static std::string Validate(const std::string& contentType, const std::string& body);

private:
    void Check(const Request& req, Response& res);
    DevServer* server_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<VersionAnswer> rows_;
    std::vector<Received> received_;
    std::string defaultOnlineVersion_;
};

}  // namespace devserver
