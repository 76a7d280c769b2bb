#pragma once
// The base of every SDK result: a status that the result owns, and whether the answer succeeded.
//
//   BasicResult r;  r.Parse(answer);   // answer: the native answer's JSON object
//
// Parse reads "code" as an integer (1 when absent) and takes the BaseCode entry for it; IsSucceeded holds
// only when "code" is present and 1; "msg", when present, replaces the message (as text). A member that
// cannot be read throws foundation::InvalidDataError naming it. A result is parsed once, on the thread that
// delivers the answer, and only read afterwards.
//
// ToJson() is the object form: the most derived type's members first, then "Status" ({"Code","Message"},
// or null before Parse) and "IsSucceeded". ToString() is that form indented by two blanks.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kovasdk/core/AnswerReader.h"
#include "kovasdk/core/Status.h"
#include "kovasdk/core/StatusCodes.h"

namespace KovaSDK::Bean::Result {

class BasicResult {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kBeanName = "BasicResult";

    BasicResult() = default;
    virtual ~BasicResult() = default;
    BasicResult(const BasicResult&) = default;
    BasicResult& operator=(const BasicResult&) = default;
    BasicResult(BasicResult&&) = default;
    BasicResult& operator=(BasicResult&&) = default;

    const std::optional<::KovaSDK::Bean::Result::Status>& Status() const { return status_; }
    void SetStatus(std::optional<::KovaSDK::Bean::Result::Status> status) { status_ = std::move(status); }
    bool IsSucceeded() const { return isSucceeded_; }
    void SetIsSucceeded(bool value) { isSucceeded_ = value; }

    virtual std::string ToString() const;
    virtual void Parse(const Json& json);
    Json ToJson() const;

    bool operator==(const BasicResult&) const = default;

protected:
    // Adds the members of the derived types, most derived first.
    virtual void WriteMembers(Json& /*object*/) const {}
    // Replaces the status with the entry of table T for the answer's code, then the answer's "msg".
    template <class T>
    void TakeStatusFrom(const Json& json) {
        auto code = CodeOf(json).value_or(1);
        const auto& entry = ::KovaSDK::Core::Runtime::Event::StatusCode::StatusCodeUtils::FromCode<T>(code);
        status_.emplace(entry.Code(), entry.Message());
        ApplyMessage(json);
    }
    // "code" as an integer, none when absent.
    static std::optional<std::int32_t> CodeOf(const Json& json);
    void ApplyMessage(const Json& json);

private:
    std::optional<::KovaSDK::Bean::Result::Status> status_;
    bool isSucceeded_ = false;
};

}  // namespace KovaSDK::Bean::Result
