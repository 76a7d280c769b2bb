#include "kovasdk/core/BasicResult.h"

namespace KovaSDK::Bean::Result {

using KovaSDK::Core::Event::BaseCode;

std::optional<std::int32_t> BasicResult::CodeOf(const Json& json) {
    const Json* code = AnswerReader::Find(json, "code");
    if (!code) return std::nullopt;
    return AnswerReader::AsInteger(*code, "code");
}

void BasicResult::ApplyMessage(const Json& json) {
    if (const Json* msg = AnswerReader::Find(json, "msg")) status_->SetMessage(AnswerReader::AsText(*msg));
}

void BasicResult::Parse(const Json& json) {
    if (!json.is_object()) AnswerReader::Fail("", "the answer is not an object");
    auto code = CodeOf(json);
    TakeStatusFrom<BaseCode>(json);
    isSucceeded_ = code && *code == 1;
}

BasicResult::Json BasicResult::ToJson() const {
    Json object = Json::object();
    WriteMembers(object);
    object["Status"] = status_ ? status_->ToJson() : Json(nullptr);
    object["IsSucceeded"] = isSucceeded_;
    return object;
}

std::string BasicResult::ToString() const { return AnswerReader::Dump(ToJson(), 2); }

}  // namespace KovaSDK::Bean::Result
