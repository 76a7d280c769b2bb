#include "kovasdk/core/Results.h"

#include <algorithm>

#include "common/Utf.h"
#include "kovasdk/core/AuthAgents.h"

using KovaSDK::AnswerReader::AsInteger;
using KovaSDK::AnswerReader::AsString;
using KovaSDK::AnswerReader::AsText;
using KovaSDK::AnswerReader::Fail;
using KovaSDK::AnswerReader::Find;
using KovaSDK::AnswerReader::KindOf;
using KovaSDK::AnswerReader::Path;
using KovaSDK::AnswerReader::ReadInto;
using KovaSDK::AnswerReader::Write;
using Json = nlohmann::ordered_json;

namespace {

std::optional<std::string> TextOrNone(const Json& json, const char* key) {
    const Json* v = Find(json, key);
    return v ? std::optional<std::string>(AsText(*v)) : std::nullopt;
}

std::string TextOrEmpty(const Json& json, const char* key) {
    const Json* v = Find(json, key);
    return v ? AsText(*v) : std::string();
}

void MaskText(Json& holder, const char* key) {
    auto it = holder.find(key);
    if (it != holder.end() && it->is_string())
        *it = foundation::text::MaskAllButLast4(it->get_ref<const std::string&>());
}

}  // namespace

// ---- InitResult ----

void InitResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Event::Init>(json);
    const Json* v = Find(json, "is_recharge_open");
    IsRechargeable_ = v ? AsString(*v, "is_recharge_open") : std::nullopt;
}

void InitResult::WriteMembers(Json& object) const { object["IsRechargeable"] = Write(IsRechargeable_); }

namespace KovaSDK::Bean::Result {

std::string LoginDetail::ToString() const {
    Json form = ToJson();
    MaskText(form, "session_key");
    return AnswerReader::Dump(form, 2);
}

// ---- LoginResult ----

void LoginResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    const Json* type = Find(json, "logintype");
    if (!type) Fail("logintype", "missing");
    std::int32_t provider = AsInteger(*type, "logintype");
    auto name = KovaSDK::Enums::NameOf(provider);
    LoginType_ = name ? std::string(*name) : std::to_string(provider);
    TakeStatusFrom<KovaSDK::Core::Event::Login>(json);

    const Json* result = Find(json, "result");
    if (!result) return;
    if (!result->is_object()) Fail("result", std::string(KindOf(*result)) + " is not an object");
    const Json* id = Find(*result, "id");
    ID_ = id ? AsInteger(*id, "result.id") : 0;
    const Json* account = Find(*result, "account");
    Account_ = account ? std::to_string(AsInteger(*account, "result.account")) : std::string();
    const Json* token = Find(*result, "token");
    Token_ = token ? AsString(*token, "result.token") : std::optional<std::string>(std::string());
    const Json* detail = Find(*result, "detail");
    Detail_.reset();
    if (detail) ReadInto(Detail_, *detail, "result.detail", false);
}

void LoginResult::WriteMembers(Json& object) const {
    object["ID"] = ID_;
    object["Account"] = Write(Account_);
    object["Token"] = Write(Token_);
    object["LoginType"] = Write(LoginType_);
    object["Detail"] = Write(Detail_);
}

std::string LoginResult::ToString() const {
    Json form = ToJson();
    MaskText(form, "Token");
    if (form["Detail"].is_object()) MaskText(form["Detail"], "session_key");
    return AnswerReader::Dump(form, 2);
}

// ---- ShowAdResult ----

void ShowAdResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Runtime::Event::StatusCode::AD>(json);
    auto code = CodeOf(json);
    if (!code) return;
    static constexpr std::int32_t kSucceeding[] = {1, 7007, 7008, 7003, 7004, 7001};
    SetIsSucceeded(std::find(std::begin(kSucceeding), std::end(kSucceeding), *code) != std::end(kSucceeding));
    ApplyMessage(json);
    if (const Json* ad = Find(json, "ad")) {
        ReadInto(ADResult, *ad, "ad", false);
    } else {
        ADResult = KovaSDK::Bean::ADResult{};
    }
    Uuid_ = TextOrEmpty(json, "uuid");
    Type_ = TextOrEmpty(json, "type");
    Platform_ = TextOrEmpty(json, "platform");
}

void ShowAdResult::WriteMembers(Json& object) const {
    object["ADResult"] = Write(ADResult);
    object["Uuid"] = Write(Uuid_);
    object["Type"] = Write(Type_);
    object["Platform"] = Write(Platform_);
}

// ---- GetProductDetailsResult ----

void GetProductDetailsResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Event::Pay>(json);
    ProductDetails_.reset();
    const Json* result = Find(json, "result");
    if (CodeOf(json).value_or(1) != 1 || !result) return;
    if (!result->is_array()) Fail("result", std::string(KindOf(*result)) + " is not an array");
    std::vector<KovaSDK::Bean::ProductDetail> list;
    ReadInto(list, *result, "result", false);
    ProductDetails_ = std::move(list);
}

void GetProductDetailsResult::WriteMembers(Json& object) const { object["ProductDetails"] = Write(ProductDetails_); }

// ---- QuestionnaireResult ----

void QuestionnaireResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Event::BaseCode>(json);
    SurveyCode_ = TextOrEmpty(json, "survey_code");
    auto code = CodeOf(json);
    IsFinished_ = code && *code == 1;
}

void QuestionnaireResult::WriteMembers(Json& object) const {
    object["SurveyCode"] = Write(SurveyCode_);
    object["IsFinished"] = IsFinished_;
}

}  // namespace KovaSDK::Bean::Result

namespace KovaSDK::Core::Runtime::Bean::Result {

namespace {

using KovaSDK::Bean::SDKUserInfo;

SDKUserInfo ReadProfile(const Json& object, std::string_view path) {
    SDKUserInfo user;
    auto text = [&](const char* key) {
        const Json* v = Find(object, key);
        return v ? std::optional<std::string>(AsText(*v)) : std::nullopt;
    };
    user.SetID(text("id"));
    user.SetName(text("name"));
    user.SetEmail(text("email"));
    user.SetPicture(text("avatar"));
    if (const Json* picture = Find(object, "picture")) {
        if (!picture->is_object()) Fail(Path(path, "picture"), std::string(KindOf(*picture)) + " is not an object");
        const Json* data = Find(*picture, "data");
        if (data && data->is_object())
            if (const Json* url = Find(*data, "url")) user.SetPicture(AsText(*url));
    }
    if (const Json* accounts = Find(object, "accounts")) {
        std::vector<std::string> list;
        ReadInto(list, *accounts, Path(path, "accounts"), false);
        if (!list.empty()) user.SetAccounts(std::move(list));
    }
    return user;
}

}  // namespace

// ---- GetConnectionResult ----

void GetConnectionResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    BindList.reset();
    if (const Json* list = Find(json, "bindList")) ReadInto(BindList, *list, "bindList", false);
}

void GetConnectionResult::WriteMembers(Json& object) const { object["BindList"] = Write(BindList); }

// ---- GetPushTokenResult ----

void GetPushTokenResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Event::BaseCode>(json);
    Token = TextOrNone(json, "token");
    UserId = TextOrNone(json, "user_id");
}

void GetPushTokenResult::WriteMembers(Json& object) const {
    object["Token"] = Write(Token);
    object["UserId"] = Write(UserId);
}

std::string GetPushTokenResult::ToString() const {
    Json form = ToJson();
    MaskText(form, "Token");
    return AnswerReader::Dump(form, 2);
}

// ---- GetUserInfoResult ----

void GetUserInfoResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    UserInfo_.reset();
    Friends_.reset();
    if (!IsSucceeded()) return;
    UserInfo_ = ReadProfile(json, "");
    const Json* friends = Find(json, "friends");
    if (!friends) return;
    if (!friends->is_object()) Fail("friends", std::string(KindOf(*friends)) + " is not an object");
    const Json* data = Find(*friends, "data");
    if (!data) return;
    if (!data->is_array()) Fail("friends.data", std::string(KindOf(*data)) + " is not an array");
    for (std::size_t i = data->size(); i-- > 0;) {
        const Json& element = (*data)[i];
        std::string where = Path("friends.data", i);
        if (!element.is_object()) Fail(where, std::string(KindOf(element)) + " is not an object");
        if (!Friends_) Friends_.emplace();
        Friends_->push_back(ReadProfile(element, where));
    }
}

void GetUserInfoResult::WriteMembers(Json& object) const {
    object["UserInfo"] = Write(UserInfo_);
    object["Friends"] = Write(Friends_);
}

GetUserInfoResult GetUserInfoResult::FromJson(const Json& form) {
    if (!form.is_object()) Fail("", std::string(KindOf(form)) + " is not an object");
    GetUserInfoResult result;
    if (const Json* user = Find(form, "UserInfo")) ReadInto(result.UserInfo_, *user, "UserInfo", true);
    if (const Json* friends = Find(form, "Friends")) ReadInto(result.Friends_, *friends, "Friends", true);
    if (const Json* status = Find(form, "Status")) {
        if (status->is_null()) {
            result.SetStatus(std::nullopt);
        } else {
            if (!status->is_object()) Fail("Status", std::string(KindOf(*status)) + " is not an object");
            const Json* code = Find(*status, "Code");
            const Json* message = Find(*status, "Message");
            result.SetStatus(KovaSDK::Bean::Result::Status(
                code ? AsInteger(*code, "Status.Code") : 0,
                message ? AsString(*message, "Status.Message").value_or("") : std::string()));
        }
    }
    if (const Json* ok = Find(form, "IsSucceeded")) result.SetIsSucceeded(AnswerReader::AsBool(*ok, "IsSucceeded"));
    return result;
}

// ---- NotificationResult ----

void NotificationResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    TakeStatusFrom<KovaSDK::Core::Event::BaseCode>(json);
    TopicResult_.reset();
    const Json* topics = Find(json, "topicResult");
    if (!topics || topics->is_null()) return;
    if (!topics->is_object()) Fail("topicResult", std::string(KindOf(*topics)) + " is not an object");
    std::vector<std::pair<std::string, std::string>> map;
    for (auto it = topics->begin(); it != topics->end(); ++it)
        map.emplace_back(it.key(), AsString(*it, Path("topicResult", it.key())).value_or(""));
    TopicResult_ = std::move(map);
}

void NotificationResult::WriteMembers(Json& object) const {
    if (!TopicResult_) {
        object["TopicResult"] = nullptr;
        return;
    }
    Json map = Json::object();
    for (const auto& [key, value] : *TopicResult_) map[key] = value;
    object["TopicResult"] = std::move(map);
}

// ---- UserCenterResult ----

void UserCenterResult::Parse(const Json& json) {
    BasicResult::Parse(json);
    const Json* changed = Find(json, "accountChanged");
    AccountChanged_ = changed ? AnswerReader::AsBool(*changed, "accountChanged") : false;
    CurrentUserId_ = TextOrNone(json, "currentUserId");
    const Json* unread = Find(json, "unreadMsgFlag");
    UnreadMsgFlag_ = unread && unread->is_number_integer() && unread->get<std::int64_t>() == 1;
}

void UserCenterResult::WriteMembers(Json& object) const {
    object["CurrentUserId"] = Write(CurrentUserId_);
    object["UnreadMsgFlag"] = UnreadMsgFlag_;
    object["AccountChanged"] = AccountChanged_;
}

}  // namespace KovaSDK::Core::Runtime::Bean::Result
