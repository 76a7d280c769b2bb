#pragma once
// The account server: the 20 account paths by POST under a mount (default "/account/"), each request checked as
// the SDK must send it, answered from a small in-memory state, with faults per path.
//
// A request must carry the content type "application/json;charset=utf-8" and a body that is the standard Base64 of
// a UTF-8 JSON object of texts, keys in ascending UTF-16 order with "sign" last, "platform" "Android", the path's
// fields exactly (the paths the SDK uses), the app id and a correct sign (MD5 of every key and value
// concatenated, white space trimmed at both ends, then the key). Refusals are answered with status 200:
// {"error_no": 5, "msg": "bad request: <why>"}, {"error_no": 4, "msg": "unknown appid"},
// {"error_no": 7, "msg": "sign error"}.
//
// Control routes: POST /_account/faults {"path", "error_no", "status", "raw", "delay", "hang", "drop", "times"},
// DELETE /_account/faults, GET /_account/requests ([{"path", "fields", "sign_ok", "error_no"}, ...]),
// DELETE /_account/requests.
// Threads: handlers run on the server's threads; every method is safe from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace devserver {

// What a path answers instead of its normal answer, for the next `times` requests (-1: every request).
struct AccountFault {
    std::optional<int> errorNo;       // {"error_no": errorNo, "msg": "fault"}
    int status = 200;                 // HTTP status of the answer
    std::optional<std::string> raw;   // body sent as it is
    double delaySeconds = 0;          // wait before answering
    bool hang = false;                // never answer (until the server stops)
    bool drop = false;                // close the connection halfway through the body
    int times = -1;

    // Throws BadInput for a status outside 100-599, a delay outside 0..kMaxDelaySeconds or times below -1.
    static AccountFault FromJson(const nlohmann::ordered_json& j);
};

class AccountServer : public Part {
public:
    // key signs the requests; appId is the only app id known.
    AccountServer(std::string appId, std::string key, std::string mount = "/account/");
    void Register(DevServer& server) override;

    // The 20 paths, and the fields on the wire (before "sign") of the paths the SDK uses (empty: not checked).
    static const std::vector<std::string>& Paths();
    static std::vector<std::string> WireFields(const std::string& path);
    const std::string& Mount() const { return mount_; }

    // path is one of Paths(); throws BadInput otherwise.
    void SetFault(const std::string& path, AccountFault fault);
    void ClearFaults();

    struct Received {
        std::string path;
        nlohmann::ordered_json fields;  // as decoded, in wire order; null when the body was not a JSON object
        bool signOk = false;
        int errorNo = 0;  // error_no answered (0 also for a fault that answers without one)
    };
    std::vector<Received> Requests() const;
    std::vector<Received> RequestsTo(const std::string& path) const;
    void ClearRequests();
    static nlohmann::ordered_json ToJson(const Received& r);

    // The "result" of game/info (default: a game name and both ad settings).
    void SetGameInfo(nlohmann::ordered_json result);
    // "skip_ad" of the login answers (default false).
    void SetSkipAd(bool skip);

    // Checks a request; 0 and the decoded fields when it is well formed and signed, else the error number and why.
    struct Verdict {
        int errorNo = 0;
        std::string msg;
        nlohmann::ordered_json fields;
        bool signOk = false;
    };
    Verdict Check(const std::string& path, const std::string& contentType, const std::string& body) const;
    // MD5 hex of the fields' keys and values in order (without "sign"), trimmed, followed by key.
    static std::string Sign(const nlohmann::ordered_json& fields, const std::string& key);

private:
    void Handle(const std::string& path, const Request& req, Response& res);
    nlohmann::ordered_json Answer(const std::string& path, const nlohmann::ordered_json& fields);
    std::optional<AccountFault> TakeFault(const std::string& path);

    std::string appId_, key_, mount_;
    DevServer* server_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, AccountFault> faults_;
    std::vector<Received> received_;
    struct Account {
        std::int64_t id;
        std::string token;
        std::string device;
    };
    std::map<std::string, Account> accounts_;
    std::int64_t nextId_ = 10001;
    std::int64_t nextOrder_ = 1;
    nlohmann::ordered_json gameInfo_;
    bool skipAd_ = false;
};

}  // namespace devserver
