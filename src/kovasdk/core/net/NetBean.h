#pragma once
// One account-server request: its address, its fields, and the caller's callbacks recorded on it.
// The transport reads Uri and Kvs only. Main thread.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace KovaSDK::Core::Runtime::Net {

using Json = nlohmann::ordered_json;

// The transport's reports: the answer body, or a failure object ("code" 3 and "msg").
using HttpSuccessCallback = std::function<void(const std::string& response)>;
using HttpFailCallback = std::function<void(Json)>;
// An operation's reports.
using SuccessCallback = std::function<void(Json)>;
using FailCallback = std::function<void(int code, Json)>;

class NetBean {
public:
    NetBean() = default;
    explicit NetBean(std::string uri) : uri_(std::move(uri)) {}

    const std::string& Uri() const { return uri_; }
    void SetUri(std::string uri) { uri_ = std::move(uri); }

    // Sets the field (a later value of the same key replaces the earlier one); none is a null text.
    NetBean& Add(const std::string& key, const std::string& value);
    NetBean& Add(const std::string& key, const char* value);
    NetBean& Add(const std::string& key, const std::optional<std::string>& value);
    NetBean& Add(const std::string& key, int value);
    NetBean& Add(const std::string& key, bool value);

    Json& Kvs();
    const Json& Kvs() const;
    Json& HeaderKVS();
    NetBean& AdHeader(const std::string& key, const std::string& value);
    NetBean& AdHeader(const std::string& key, const char* value) { return AdHeader(key, std::string(value)); }
    NetBean& AdHeader(const std::string& key, int value);
    NetBean& AdHeader(const std::string& key, bool value);

    const SuccessCallback& OnResponse() const { return onResponse_; }
    void SetOnResponse(SuccessCallback callback) { onResponse_ = std::move(callback); }
    const FailCallback& OnFailure() const { return onFailure_; }
    void SetOnFailure(FailCallback callback) { onFailure_ = std::move(callback); }

private:
    std::string uri_;
    Json kvs_ = Json::object();
    Json headers_ = Json::object();
    SuccessCallback onResponse_;
    FailCallback onFailure_;
};

}  // namespace KovaSDK::Core::Runtime::Net
