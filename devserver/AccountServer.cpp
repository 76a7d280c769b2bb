#include "devserver/AccountServer.h"

#include <algorithm>
#include <utility>

#include "common/Digest.h"
#include "common/Utf.h"
#include "devserver/Json.h"

namespace devserver {
namespace {

using Json = nlohmann::ordered_json;

const char* const kContentType = "application/json;charset=utf-8";

bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Drops Unicode white space at both ends.
std::string Trim(const std::string& text) {
    std::size_t begin = std::string::npos, end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        auto cp = common::text::DecodeUtf8(text, i);
        if (cp && IsWhiteSpace(*cp)) continue;
        if (begin == std::string::npos) begin = at;
        end = i;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

bool Utf16Less(const std::string& a, const std::string& b) {
    return common::text::ToUtf16(a) < common::text::ToUtf16(b);
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

Json ErrorAnswer(int errorNo, const std::string& msg) { return Json{{"error_no", errorNo}, {"msg", msg}}; }

std::string Token(std::int64_t id, std::int64_t n) {
    return common::Md5Hex("token/" + std::to_string(id) + "/" + std::to_string(n));
}

// Fixed values of fields the SDK always sends the same.
const std::map<std::string, std::string>& FixedValues() {
    static const std::map<std::string, std::string> values = {
        {"lang", "1"}, {"env", "0"}, {"region", "cn"}, {"force_renew", "false"}, {"mobile_info", ""},
    };
    return values;
}

}  // namespace

AccountFault AccountFault::FromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) throw BadInput("fault must be a JSON object");
    AccountFault f;
    try {
        if (j.contains("error_no")) f.errorNo = j["error_no"].get<int>();
        f.status = j.value("status", 200);
        if (j.contains("raw")) f.raw = j["raw"].get<std::string>();
        f.delaySeconds = j.value("delay", 0.0);
        f.hang = j.value("hang", false);
        f.drop = j.value("drop", false);
        f.times = j.value("times", -1);
    } catch (const nlohmann::json::exception& e) {
        throw BadInput(std::string("fault: ") + e.what());
    }
    CheckStatus(f.status, false);
    CheckDelay(f.delaySeconds, "delay");
    if (f.times < -1) throw BadInput("fault: times must be -1 or more");
    return f;
}

AccountServer::AccountServer(std::string appId, std::string key, std::string mount)
    : appId_(std::move(appId)), key_(std::move(key)), mount_(std::move(mount)) {
    if (mount_.empty() || mount_.front() != '/') mount_.insert(mount_.begin(), '/');
    if (mount_.back() != '/') mount_ += '/';
    gameInfo_ = Json{
        {"game_name", "lantern-dev"},
        {"wechatAdConfig", {{"rewarded_ad_id", "wx-rewarded-dev"}, {"interstitial_ad_id", "wx-interstitial-dev"},
                            {"multiton", false}}},
        {"douyinAdConfig", {{"rewarded_ad_id", "dy-rewarded-dev"}, {"interstitial_ad_id", "dy-interstitial-dev"},
                            {"multiton", true}, {"multiton_reward_msg", {"once more"}}, {"multiton_reward_times", 2},
                            {"progress_tip", true}}},
    };
}

const std::vector<std::string>& AccountServer::Paths() {
    static const std::vector<std::string> paths = {
        "game/info", "user/login", "minigame/user/third-login", "minigame/order/wechat-exchange",
        "minigame/order/douyin-exchange", "login/verify", "user/register", "user/third-login", "v2/user/third-login",
        "user/bind-third", "v2/user/bind-third", "user/unbind-third", "user/bind-list", "v2/user/bind-list",
        "user/info", "role/save", "order/mockpay-exchange", "anti-addiction/playable",
        "anti-addiction/identity-check", "anti-addiction/pay-limit",
    };
    return paths;
}

std::vector<std::string> AccountServer::WireFields(const std::string& path) {
    static const std::vector<std::string> exchange = {
        "appid", "device", "env", "extend", "level", "pay_notify_url", "pay_type", "platform", "price", "product_id",
        "product_name", "role_id", "role_name", "sdk_version", "server_id", "server_name", "user_id", "vip"};
    static const std::map<std::string, std::vector<std::string>> fields = {
        {"game/info", {"appid", "lang", "platform", "sdk_version"}},
        {"user/login", {"account", "appid", "device", "lang", "platform", "sdk_version"}},
        {"role/save", {"appid", "device", "level", "platform", "role_id", "role_name", "sdk_version", "server_id",
                       "server_name", "user_id", "vip"}},
        {"minigame/user/third-login", {"appid", "code", "device", "platform", "sdk_version", "type"}},
        {"minigame/order/wechat-exchange", exchange},
        {"minigame/order/douyin-exchange", exchange},
        {"user/register", {"appid", "device", "force_renew", "lang", "mobile_info", "platform", "sdk_version"}},
        {"anti-addiction/identity-check", {"account", "appid", "id_no", "name", "platform", "region", "sdk_version"}},
        {"order/mockpay-exchange", {"appid", "device", "extend", "lang", "level", "pay_notify_url", "platform", "price",
                                    "product_id", "role_id", "role_name", "sdk_version", "server_id", "server_name",
                                    "user_id", "vip"}},
        {"anti-addiction/playable", {"account", "appid", "platform", "sdk_version"}},
        {"anti-addiction/pay-limit", {"account", "appid", "platform", "sdk_version"}},
    };
    auto it = fields.find(path);
    return it == fields.end() ? std::vector<std::string>{} : it->second;
}

std::string AccountServer::Sign(const nlohmann::ordered_json& fields, const std::string& key) {
    std::string text;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() == "sign") continue;
        text += it.key();
        if (it->is_string()) text += it->get<std::string>();
    }
    return common::Md5Hex(Trim(text) + key);
}

AccountServer::Verdict AccountServer::Check(const std::string& path, const std::string& contentType,
                                            const std::string& body) const {
    Verdict v;
    auto bad = [&v](const std::string& why) {
        v.errorNo = 5;
        v.msg = "bad request: " + why;
        return v;
    };
    if (contentType != kContentType)
        return bad("content type is \"" + ReadableText(contentType) + "\", not " + kContentType);
    std::string decoded;
    try {
        decoded = common::Base64Decode(body);
    } catch (const std::exception&) {
        return bad("body is not standard Base64");
    }
    if (!common::text::IsValidUtf8(decoded)) return bad("body is not UTF-8");
    auto json = TryParseJson(decoded);
    if (!json || !json->is_object()) return bad("body is not a JSON object");
    v.fields = *json;
    std::vector<std::string> keys;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (!it->is_string()) return bad("\"" + it.key() + "\" is not a text");
        keys.push_back(it.key());
    }
    if (keys.empty() || keys.back() != "sign") return bad("\"sign\" is not the last field");
    keys.pop_back();
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (!Utf16Less(keys[i - 1], keys[i])) return bad("\"" + keys[i] + "\" comes after \"" + keys[i - 1] + "\"");
    if (json->value("platform", "") != "Android") return bad("platform is not \"Android\"");
    if (auto wire = WireFields(path); !wire.empty() && wire != keys) {
        std::string list;
        for (const auto& k : keys) list += (list.empty() ? "" : ",") + k;
        return bad("fields are " + list);
    }
    for (const auto& [name, value] : FixedValues())
        if (json->contains(name) && (*json)[name] != value) return bad("\"" + name + "\" is not \"" + value + "\"");
    if (!json->contains("appid")) return bad("no appid");
    v.signOk = Sign(*json, key_) == (*json)["sign"].get<std::string>();
    if ((*json)["appid"] != appId_) {
        v.errorNo = 4;
        v.msg = "unknown appid";
        return v;
    }
    if (!v.signOk) {
        v.errorNo = 7;
        v.msg = "sign error";
    }
    return v;
}

void AccountServer::Register(DevServer& server) {
    server_ = &server;
    for (const auto& path : Paths())
        server.Route("POST", Escape(mount_ + path),
                     [this, path](const Request& req, Response& res) { Handle(path, req, res); });

    server.Route("POST", "/_account/faults", [this](const Request& req, Response& res) {
        try {
            auto j = ParseJson(req.body, "fault");
            if (!j.is_object() || !j.contains("path") || !j["path"].is_string())
                return JsonError(res, 400, "fault must be a JSON object with a \"path\"");
            SetFault(j["path"].get<std::string>(), AccountFault::FromJson(j));
        } catch (const std::exception& e) {
            return JsonError(res, 400, e.what());
        }
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Route("DELETE", "/_account/faults", [this](const Request&, Response& res) {
        ClearFaults();
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Route("GET", "/_account/requests", [this](const Request&, Response& res) {
        Json list = Json::array();
        for (const auto& r : Requests()) list.push_back(ToJson(r));
        res.set_content(list.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    });
    server.Route("DELETE", "/_account/requests", [this](const Request&, Response& res) {
        ClearRequests();
        res.set_content(R"({"ok":true})", "application/json");
    });
}

Json AccountServer::ToJson(const Received& r) {
    return Json{{"path", r.path}, {"fields", r.fields}, {"sign_ok", r.signOk}, {"error_no", r.errorNo}};
}

void AccountServer::SetFault(const std::string& path, AccountFault fault) {
    if (std::find(Paths().begin(), Paths().end(), path) == Paths().end())
        throw BadInput("no account path \"" + ReadableText(path) + "\"");
    std::lock_guard lock(mutex_);
    faults_[path] = std::move(fault);
}

void AccountServer::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<AccountFault> AccountServer::TakeFault(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(path);
    if (it == faults_.end()) return std::nullopt;
    AccountFault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    else if (it->second.times == 0) {
        faults_.erase(it);
        return std::nullopt;
    }
    return f;
}

std::vector<AccountServer::Received> AccountServer::Requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<AccountServer::Received> AccountServer::RequestsTo(const std::string& path) const {
    std::vector<Received> out;
    for (auto& r : Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void AccountServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

void AccountServer::SetGameInfo(nlohmann::ordered_json result) {
    std::lock_guard lock(mutex_);
    gameInfo_ = std::move(result);
}

void AccountServer::SetSkipAd(bool skip) {
    std::lock_guard lock(mutex_);
    skipAd_ = skip;
}

Json AccountServer::Answer(const std::string& path, const Json& fields) {
    std::lock_guard lock(mutex_);
    auto field = [&fields](const char* name) { return fields.value(name, std::string()); };
    auto ok = [](Json result) { return Json{{"error_no", 0}, {"result", std::move(result)}}; };
    if (path == "game/info") return ok(gameInfo_);
    if (path == "user/register") {
        const std::int64_t id = nextId_++;
        Account a{id, Token(id, 0), field("device")};
        const std::string account = "dev" + std::to_string(id);
        accounts_[account] = a;
        return ok(Json{{"id", id}, {"account", account}, {"token", a.token}});
    }
    if (path == "user/login") {
        auto it = accounts_.find(field("account"));
        if (it == accounts_.end()) return ErrorAnswer(2, "account not found");
        return ok(Json{{"id", it->second.id}, {"account", it->first}, {"token", it->second.token},
                       {"skip_ad", skipAd_}});
    }
    if (path == "minigame/user/third-login") {
        const std::string account = "mg" + field("type") + "-" + field("code");
        auto it = accounts_.find(account);
        if (it == accounts_.end()) {
            const std::int64_t id = nextId_++;
            it = accounts_.emplace(account, Account{id, Token(id, 0), field("device")}).first;
        }
        return ok(Json{{"id", it->second.id}, {"account", account}, {"token", it->second.token}});
    }
    if (path == "minigame/order/wechat-exchange" || path == "minigame/order/douyin-exchange" ||
        path == "order/mockpay-exchange") {
        const char* prefix = path == "order/mockpay-exchange" ? "mock-" : path[15] == 'w' ? "wx-" : "dy-";
        return ok(Json{{"order_id", prefix + std::to_string(nextOrder_++)},
                       {"product_id", field("product_id")},
                       {"price", field("price")}});
    }
    if (path == "anti-addiction/playable") return ok(Json{{"remaining_time", 5400}});
    if (path == "anti-addiction/identity-check") return ok(Json{{"verified", true}});
    if (path == "anti-addiction/pay-limit") return ok(Json{{"limited", false}});
    return ok(Json::object());
}

void AccountServer::Handle(const std::string& path, const Request& req, Response& res) {
    Verdict v = Check(path, req.get_header_value("Content-Type"), req.body);
    Json answer;
    std::optional<AccountFault> fault;
    if (v.errorNo != 0) answer = ErrorAnswer(v.errorNo, v.msg);
    else if ((fault = TakeFault(path)) && fault->errorNo) answer = ErrorAnswer(*fault->errorNo, "fault");
    else answer = Answer(path, v.fields);

    Received r{path, v.fields, v.signOk, answer.value("error_no", 0)};
    if (fault && fault->raw) {
        auto raw = TryParseJson(*fault->raw);
        const bool numbered = raw && raw->is_object() && (*raw)["error_no"].is_number_integer();
        r.errorNo = numbered ? (*raw)["error_no"].get<int>() : 0;
    }
    {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(r));
    }

    std::string text = fault && fault->raw ? *fault->raw : answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (fault) {
        if (fault->hang) {
            while (server_->Sleep(kMaxDelaySeconds)) {
            }
            return;
        }
        if (fault->delaySeconds > 0 && !server_->Sleep(fault->delaySeconds)) return;
        res.status = fault->status;
        if (fault->status >= 300 && fault->status < 400) res.set_header("Location", mount_ + "game/info");
        if (fault->drop) {
            res.set_content_provider(text.size(), "application/json",
                                     [text](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         const std::size_t half = text.size() / 2;
                                         if (offset >= half) return false;
                                         sink.write(text.data() + offset, half - offset);
                                         return true;
                                     });
            return;
        }
    }
    if (res.status != 204) res.set_content(text, "application/json");
}

}  // namespace devserver
