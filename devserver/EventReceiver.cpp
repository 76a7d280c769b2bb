#include "devserver/EventReceiver.h"

#include <regex>

namespace devserver {
namespace {

bool IsUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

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
    for (const auto& [path, channel] : paths_) {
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
        nlohmann::ordered_json item{{"channel", e.channel}, {"path", e.path}, {"query", e.query},
                                    {"contentType", e.contentType}};
        if (IsUtf8(e.body)) {
            item["body"] = e.body;
            auto parsed = nlohmann::ordered_json::parse(e.body, nullptr, false);
            if (!parsed.is_discarded()) item["json"] = parsed;
        } else {
            item["bodyHex"] = [&] {
                static const char* kHex = "0123456789abcdef";
                std::string hex;
                for (unsigned char c : e.body) {
                    hex += kHex[c >> 4];
                    hex += kHex[c & 15];
                }
                return hex;
            }();
        }
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace devserver
