#include "devserver/VersionService.h"

#include <cctype>

#include <fmt/format.h>

#include "devserver/Json.h"

namespace devserver {
namespace {

void ReplaceBase(nlohmann::ordered_json& j, const std::string& base) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        for (std::size_t at; (at = s.find("${base}")) != std::string::npos;) s.replace(at, 7, base);
        j = s;
    } else if (j.is_structured()) {
        for (auto& child : j) ReplaceBase(child, base);
    }
}

bool Matches(const VersionAnswer& row, const nlohmann::ordered_json& request) {
    auto same = [&](const std::optional<std::string>& want, const char* key) {
        if (!want) return true;
        const auto& v = request[key];
        return v.is_string() && v.get<std::string>() == *want;
    };
    return same(row.currentVersion, "currentVersion") && same(row.upgradePath, "upgradePath");
}

}  // namespace

VersionAnswer VersionAnswer::Make(std::optional<int> resCode, std::string cdn, std::string global,
                                  std::optional<std::string> onlineVersion, std::optional<std::string> clusterName) {
    VersionAnswer a;
    if (resCode) a.body["resCode"] = *resCode;
    a.body["urls"] = {{"cdn", std::move(cdn)}, {"global", std::move(global)}};
    if (onlineVersion) a.body["onlineVersion"] = *onlineVersion;
    if (clusterName) a.body["cluster_name"] = *clusterName;
    return a;
}

VersionAnswer VersionAnswer::FromJson(const nlohmann::ordered_json& j) {
    VersionAnswer a;
    if (j.contains("match")) {
        const auto& m = j["match"];
        if (m.contains("currentVersion")) a.currentVersion = m["currentVersion"].get<std::string>();
        if (m.contains("upgradePath")) a.upgradePath = m["upgradePath"].get<std::string>();
    }
    if (j.contains("body")) a.body = j["body"];
    a.status = j.value("status", 200);
    a.delaySeconds = j.value("delay", 0.0);
    CheckStatus(a.status, false);
    CheckDelay(a.delaySeconds, "delay");
    if (j.contains("rawBody")) a.rawBody = j["rawBody"].get<std::string>();
    return a;
}

void VersionService::Register(DevServer& server) {
    server_ = &server;
    server.Route("POST", "/v1/check", [this](const Request& req, Response& res) { Check(req, res); });
    server.Route("GET", "/_vms/requests", [this](const Request&, Response& res) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& r : Requests()) {
            nlohmann::ordered_json item;
            PutBody(item, r.body);
            item["contentType"] = ReadableText(r.contentType);
            item["valid"] = r.valid;
            list.push_back(std::move(item));
        }
        res.set_content(list.dump(), "application/json");
    });
    server.Route("POST", "/_vms/table", [this](const Request& req, Response& res) {
        try {
            auto j = ParseJson(req.body, "table");
            if (!j.is_object()) return JsonError(res, 400, "table must be a JSON object");
            LoadTable(j);
        } catch (const std::exception& e) {
            return JsonError(res, 400, e.what());
        }
        res.set_content(R"({"ok":true})", "application/json");
    });
}

void VersionService::SetTable(std::vector<VersionAnswer> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

void VersionService::SetDefaultOnlineVersion(std::string version) {
    std::lock_guard lock(mutex_);
    defaultOnlineVersion_ = std::move(version);
}

void VersionService::AddAnswer(VersionAnswer row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
}

void VersionService::LoadTable(const nlohmann::ordered_json& table) {
    std::vector<VersionAnswer> rows;
    for (const auto& j : table.value("answers", nlohmann::ordered_json::array())) rows.push_back(VersionAnswer::FromJson(j));
    SetTable(std::move(rows));
}

std::vector<VersionService::Received> VersionService::Requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> VersionService::RequestBodies() const {
    std::vector<std::string> out;
    for (const auto& r : Requests()) out.push_back(r.body);
    return out;
}

std::string VersionService::Validate(const std::string& contentType, const std::string& body) {
    // The media type itself; parameters such as "; charset=utf-8" may follow.
    std::string mediaType = contentType.substr(0, contentType.find(';'));
    while (!mediaType.empty() && (mediaType.back() == ' ' || mediaType.back() == '\t')) mediaType.pop_back();
    for (char& c : mediaType) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mediaType != "application/json")
        return fmt::format("content type must be application/json, not \"{}\"", ReadableText(contentType));
    if (NestsTooDeep(body))
        return fmt::format("request body nests deeper than {} levels", kMaxJsonDepth);
    auto j = nlohmann::ordered_json::parse(body, nullptr, false);
    if (j.is_discarded()) return "request body is not JSON";
    if (!j.is_object()) return "request body must be a JSON object";
    static const char* const kKeys[] = {"upgradePath", "currentVersion", "privilege"};
    if (j.size() != 3) return "request must have exactly the members upgradePath, currentVersion, privilege";
    std::size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        if (it.key() != kKeys[i])
            return fmt::format("member {} must be \"{}\", found \"{}\"", i + 1, kKeys[i], it.key());
    }
    for (const char* key : {"upgradePath", "currentVersion"}) {
        if (!j[key].is_string() && !j[key].is_null()) return fmt::format("\"{}\" must be a string or null", key);
    }
    if (!j["privilege"].is_number_integer()) return "\"privilege\" must be an integer";
    if (j["privilege"] != 0) return "\"privilege\" must be 0";
    if (j.dump() != body) return "request body must be compact JSON";
    return {};
}

void VersionService::Check(const Request& req, Response& res) {
    const std::string contentType = req.get_header_value("Content-Type");
    const std::string problem = Validate(contentType, req.body);
    {
        std::lock_guard lock(mutex_);
        received_.push_back({req.body, contentType, problem.empty()});
    }
    if (!problem.empty()) return JsonError(res, 400, problem);
    auto request = nlohmann::ordered_json::parse(req.body);

    std::optional<VersionAnswer> row;
    std::string onlineVersion;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : rows_) {
            if (Matches(r, request)) {
                row = r;
                break;
            }
        }
        onlineVersion = defaultOnlineVersion_;
    }
    if (!row) row = VersionAnswer::Make(0, "${base}/", "${base}/global/", onlineVersion, "dev");
    if (row->delaySeconds > 0 && !server_->Sleep(row->delaySeconds)) return JsonError(res, 503, "stopping");
    res.status = row->status;
    if (row->rawBody) {
        res.set_content(*row->rawBody, "application/json");
        return;
    }
    nlohmann::ordered_json body = row->body;
    ReplaceBase(body, server_->BaseUrlOf(req));
    res.set_content(body.dump(), "application/json");
}

}  // namespace devserver
