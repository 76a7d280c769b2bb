#include "kovasdk/core/Status.h"

namespace KovaSDK::Bean::Result {

nlohmann::ordered_json Status::JsonWithMsg(const std::optional<std::string>& msg) const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["code"] = code_;
    j["msg"] = msg && !msg->empty() ? *msg : message_;
    return j;
}

nlohmann::ordered_json Status::ToJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["Code"] = code_;
    j["Message"] = message_;
    return j;
}

}  // namespace KovaSDK::Bean::Result
