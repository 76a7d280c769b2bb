#include "devserver/EventReceiver.h"

#include <regex>

#include <fmt/format.h>

#include "devserver/Json.h"

namespace devserver {
namespace {

std::string QueryOf(const Request& req) {
    std::string q;
    for (const auto& [k, v] : req.params) {
        if (!q.empty()) q += '&';
        q += k + "=" + v;
    }
    return q;
}

}  // namespace

void EventReceiver::Register(DevServer& server) {
    server.Route("POST", "/events/([A-Za-z0-9_.-]+)",
                 [this](const Request& req, Response& res) { Receive(req.matches[1].str(), req, res); });
    std::vector<std::pair<std::string, std::string>> paths;
    for (const auto& [path, channel] : kFixedPaths) paths.emplace_back(path, channel);
    {
        std::lock_guard lock(mutex_);
        paths.insert(paths.end(), paths_.begin(), paths_.end());
    }
    for (const auto& [path, channel] : paths) {
        std::string pattern = std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
        server.Route("POST", pattern, [this, channel = channel](const Request& req, Response& res) {
            Receive(channel, req, res);
        });
    }
    server.Route("GET", "/_events", [this](const Request& req, Response& res) {
        std::optional<std::string> channel;
        if (req.has_param("channel")) channel = req.get_param_value("channel");
        res.set_content(ToJson(channel).dump(), "application/json");
    });
    server.Route("PUT", "/_events/answer", [this](const Request& req, Response& res) {
        try {
            if (!req.has_param("channel") || req.get_param_value("channel").empty())
                throw BadInput("channel is missing");
            if (!req.has_param("status")) throw BadInput("status is missing");
            const std::string text = req.get_param_value("status");
            std::size_t used = 0;
            int status = 0;
            try {
                status = std::stoi(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size()) throw BadInput("status \"" + ReadableText(text) + "\" is not a number");
            CheckStatus(status, false);
            SetAnswer(req.get_param_value("channel"), status, req.body);
        } catch (const BadInput& e) {
            return JsonError(res, 400, e.what());
        }
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Route("DELETE", "/_events", [this](const Request&, Response& res) {
        Clear();
        res.set_content(R"({"ok":true})", "application/json");
    });
}

void EventReceiver::AddPath(std::string path, std::string channel) {
    std::lock_guard lock(mutex_);
    paths_.emplace_back(std::move(path), std::move(channel));
}

void EventReceiver::SetAnswer(const std::string& channel, int status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[channel] = {status, std::move(body)};
}

void EventReceiver::Receive(const std::string& channel, const Request& req, Response& res) {
    if (NestsTooDeep(req.body))
        return JsonError(res, 400, fmt::format("event body nests deeper than {} levels", kMaxJsonDepth));
    ReceivedEvent e{channel, req.path, QueryOf(req), req.get_header_value("Content-Type"), req.body, {}};
    for (const auto& [k, v] : req.headers) e.headers.emplace_back(k, v);
    std::pair<int, std::string> answer{200, R"({"code":0})"};
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        if (auto it = answers_.find(channel); it != answers_.end()) answer = it->second;
    }
    res.status = answer.first;
    res.set_content(answer.second, "application/json");
}

std::vector<ReceivedEvent> EventReceiver::Events(const std::optional<std::string>& channel) const {
    std::lock_guard lock(mutex_);
    if (!channel) return events_;
    std::vector<ReceivedEvent> out;
    for (const auto& e : events_)
        if (e.channel == *channel) out.push_back(e);
    return out;
}

void EventReceiver::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

nlohmann::ordered_json EventReceiver::ToJson(const std::optional<std::string>& channel) const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& e : Events(channel)) {
        nlohmann::ordered_json item{{"channel", ReadableText(e.channel)}, {"path", ReadableText(e.path)},
                                    {"query", ReadableText(e.query)}, {"contentType", ReadableText(e.contentType)}};
        PutBody(item, e.body);
        if (item.contains("body")) {
            if (auto parsed = TryParseJson(e.body)) item["json"] = std::move(*parsed);
        }
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace devserver
