#pragma once
// The typed answers of the SDK's operations. Each Parse first runs BasicResult::Parse, then reads its own
// members (AnswerReader's ways); a member of the wrong kind throws foundation::InvalidDataError naming it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kovasdk/core/BasicResult.h"
#include "kovasdk/core/Property.h"
#include "kovasdk/core/Records.h"

// The answer of "init": status from table Init.
class InitResult : public KovaSDK::Bean::Result::BasicResult {
    KOVA_PROPERTY(std::optional<std::string>, IsRechargeable);

public:
    static constexpr const char* kBeanName = "InitResult";
    void Parse(const Json& json) override;
    bool operator==(const InitResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

namespace KovaSDK::Bean::Result {

// The answer of the login calls: status from table Login.
class LoginResult : public BasicResult {
    KOVA_PROPERTY(std::int32_t, ID) = 0;
    KOVA_PROPERTY(std::optional<std::string>, Account);
    KOVA_PROPERTY(std::optional<std::string>, Token);
    KOVA_PROPERTY(std::optional<std::string>, LoginType);
    KOVA_PROPERTY(std::optional<LoginDetail>, Detail);

public:
    static constexpr const char* kBeanName = "LoginResult";
    void Parse(const Json& json) override;
    // Token and Detail.session_key masked but for their last four characters.
    std::string ToString() const override;
    bool operator==(const LoginResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

// One ad event: status from table AD; displayed, clicked, hidden, rewarded and revenue paid succeed too.
class ShowAdResult : public BasicResult {
public:
    std::optional<KovaSDK::Bean::ADResult> ADResult;

private:
    KOVA_PROPERTY(std::optional<std::string>, Uuid);
    KOVA_PROPERTY(std::optional<std::string>, Type);
    KOVA_PROPERTY(std::optional<std::string>, Platform);

public:
    static constexpr const char* kBeanName = "ShowAdResult";
    void Parse(const Json& json) override;
    bool operator==(const ShowAdResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

// Store products: status from table Pay; the list only for code 1 with a "result".
class GetProductDetailsResult : public BasicResult {
    KOVA_PROPERTY(std::optional<std::vector<KovaSDK::Bean::ProductDetail>>, ProductDetails);

public:
    static constexpr const char* kBeanName = "GetProductDetailsResult";
    void Parse(const Json& json) override;
    bool operator==(const GetProductDetailsResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

class QuestionnaireResult : public BasicResult {
    KOVA_PROPERTY(std::optional<std::string>, SurveyCode);
    KOVA_PROPERTY(bool, IsFinished) = false;

public:
    static constexpr const char* kBeanName = "QuestionnaireResult";
    void Parse(const Json& json) override;
    bool operator==(const QuestionnaireResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

}  // namespace KovaSDK::Bean::Result

namespace KovaSDK::Core::Runtime::Bean::Result {

using KovaSDK::Bean::Result::BasicResult;

// The providers bound to the account (AuthAgents numbers).
class GetConnectionResult : public BasicResult {
public:
    std::optional<std::vector<std::int32_t>> BindList;

    static constexpr const char* kBeanName = "GetConnectionResult";
    void Parse(const Json& json) override;
    bool operator==(const GetConnectionResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

class GetPushTokenResult : public BasicResult {
public:
    std::optional<std::string> Token;
    std::optional<std::string> UserId;

    static constexpr const char* kBeanName = "GetPushTokenResult";
    void Parse(const Json& json) override;
    // Token masked but for its last four characters.
    std::string ToString() const override;
    bool operator==(const GetPushTokenResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

// A profile and its friends (in the reverse of the answer's order); nothing when the answer failed.
class GetUserInfoResult : public BasicResult {
    KOVA_PROPERTY(std::optional<KovaSDK::Bean::SDKUserInfo>, UserInfo);
    KOVA_PROPERTY(std::optional<std::vector<KovaSDK::Bean::SDKUserInfo>>, Friends);

public:
    static constexpr const char* kBeanName = "GetUserInfoResult";
    void Parse(const Json& json) override;
    // Reads the object form (ToJson) back; throws foundation::InvalidDataError naming a bad member.
    static GetUserInfoResult FromJson(const Json& objectForm);
    bool operator==(const GetUserInfoResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

class NotificationResult : public BasicResult {
public:
    using TopicMap = std::vector<std::pair<std::string, std::string>>;

private:
    KOVA_PROPERTY(std::optional<TopicMap>, TopicResult);

public:
    static constexpr const char* kBeanName = "NotificationResult";
    void Parse(const Json& json) override;
    bool operator==(const NotificationResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

class UserCenterResult : public BasicResult {
    KOVA_PROPERTY(std::optional<std::string>, CurrentUserId);
    KOVA_PROPERTY(bool, UnreadMsgFlag) = false;
    KOVA_PROPERTY(bool, AccountChanged) = false;

public:
    static constexpr const char* kBeanName = "UserCenterResult";
    void Parse(const Json& json) override;
    bool operator==(const UserCenterResult&) const = default;

protected:
    void WriteMembers(Json& object) const override;
};

}  // namespace KovaSDK::Core::Runtime::Bean::Result
