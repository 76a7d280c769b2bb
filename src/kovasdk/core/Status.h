#pragma once
// A status code and its message, and the answer object built from one.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace KovaSDK::Bean::Result {

class Status {
public:
    Status(std::int32_t code, std::string message) : code_(code), message_(std::move(message)) {}

    std::int32_t Code() const { return code_; }
    void SetCode(std::int32_t code) { code_ = code; }
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

    // {"code": Code, "msg": msg}, or Message when msg is none or empty; the status is not changed.
    nlohmann::ordered_json JsonWithMsg(const std::optional<std::string>& msg = std::nullopt) const;
    // {"Code": ..., "Message": ...}
    nlohmann::ordered_json ToJson() const;

    bool operator==(const Status&) const = default;

private:
    std::int32_t code_;
    std::string message_;
};

}  // namespace KovaSDK::Bean::Result
