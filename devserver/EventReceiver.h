#pragma once
// Receivers for analytics and attribution events: every POST to /events/<channel>, to one of the fixed client
// paths (kFixedPaths) or to a path added with AddPath is stored; GET /_events lists them (?channel=NAME to
// filter), DELETE /_events forgets them, PUT /_events/answer?channel=C&status=N (body: the answer) sets what a
// channel answers.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace devserver {

struct ReceivedEvent {
    std::string channel;
    std::string path;
    std::string query;  // the request's query text, "" when none
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class EventReceiver : public Part {
public:
    // The analytics and attribution clients' receivers: path and channel.
    static constexpr std::pair<const char*, const char*> kFixedPaths[] = {
        {"/analytics/batch", "analytics"},
        {"/attribution/adjust", "adjust"},
        {"/attribution/gravity", "gravity"},
        {"/attribution/gravity/user", "gravity-user"},
    };

    void Register(DevServer& server) override;

    // Stores POSTs to this exact path under channel (for clients whose receiver paths are fixed). Before Start.
    void AddPath(std::string path, std::string channel);
    // The answer a channel gives (default 200 {"code":0}).
    void SetAnswer(const std::string& channel, int status, std::string body);

    std::vector<ReceivedEvent> Events(const std::optional<std::string>& channel = std::nullopt) const;
    void Clear();
    nlohmann::ordered_json ToJson(const std::optional<std::string>& channel = std::nullopt) const;

private:
    void Receive(const std::string& channel, const Request& req, Response& res);
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> paths_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    std::vector<ReceivedEvent> events_;
};

}  // namespace devserver
