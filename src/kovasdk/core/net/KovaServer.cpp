#include "kovasdk/core/net/KovaServer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "common/Error.h"
#include "common/JsonText.h"
#include "common/Utf.h"
#include "common/Value.h"
#include "engine/Log.h"
#include "kovasdk/core/Records.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StatusCodes.h"
#include "kovasdk/core/StringUtil.h"
#include "kovasdk/core/SystemUtil.h"
#include "kovasdk/core/base/KovaBaseSDK.h"
#include "kovasdk/core/base/Listener.h"
#include "kovasdk/core/net/KovaServerSend.h"
#include "kovasdk/core/net/NetConfig.h"
#include "kovasdk/core/net/NetUtil.h"

namespace KovaSDK::Core::Runtime::Net {

using Config::Constants;
using Config::SDKConfig;
using KovaSDK::Core::Event::BaseCode;
namespace Event = KovaSDK::Core::Event;
using Utils::LocalData;
using Utils::SystemUtil;

namespace {

// Consecutive re-login rounds started by error 1006 (main thread).
int g_reloginRounds = 0;

std::optional<std::int32_t> IntegerOf(const Json& value) {
    std::int64_t n = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return std::nullopt;
            n = static_cast<std::int64_t>(value.get<std::uint64_t>());
        } else {
            n = value.get<std::int64_t>();
        }
    } else if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(n);
}

Json ParseFailure(const std::string& msg) { return BaseCode::DataParseError().JsonWithMsg(msg); }

bool IsServerError(const Json& answer) { return answer.is_object() && answer.contains("backend_code"); }

void MaskTexts(Json& value) {
    if (value.is_string()) value = common::text::MaskAllButLast4(value.get_ref<const std::string&>());
    else if (value.is_structured())
        for (auto& item : value) MaskTexts(item);
}

void Relogin() {
    auto& sdk = Base::KovaBaseSDK::GetInstance();
    sdk.Logout(nullptr);
    sdk.Login(Base::Listener::GetInstance().GetLoginListener());
}

// login and register: 1006 starts a re-login round (bounded); everything else ends the chain.
detail::Reactions AccountReactions(const SuccessCallback& onResponse, const FailCallback& onFailure,
                                   bool successEndsChain) {
    auto reactions = detail::Plain(onResponse, onFailure);
    auto plainSuccess = reactions.serverSuccess;
    reactions.serverSuccess = [plainSuccess, successEndsChain](Json answer) {
        if (successEndsChain) g_reloginRounds = 0;
        plainSuccess(std::move(answer));
    };
    reactions.serverError = [onFailure](int code, Json answer) {
        if (code == 1006 && IsServerError(answer) && g_reloginRounds < KovaServer::kMaxReloginRounds) {
            ++g_reloginRounds;
            Relogin();
            return;
        }
        g_reloginRounds = 0;
        if (onFailure) onFailure(code, std::move(answer));
    };
    auto plainTransport = reactions.transportFailure;
    reactions.transportFailure = [plainTransport](Json failure) {
        g_reloginRounds = 0;
        plainTransport(std::move(failure));
    };
    return reactions;
}

}  // namespace

namespace detail {

Reactions Plain(const SuccessCallback& onResponse, const FailCallback& onFailure) {
    Reactions r;
    r.serverSuccess = [onResponse](Json answer) {
        answer["code"] = BaseCode::Success().Code();
        if (onResponse) onResponse(std::move(answer));
    };
    r.serverError = [onFailure](int code, Json answer) {
        if (onFailure) onFailure(code, std::move(answer));
    };
    r.transportFailure = [onFailure](Json failure) {
        if (onFailure) onFailure(BaseCode::NetworkError().Code(), std::move(failure));
    };
    return r;
}

Reactions Logged(const SuccessCallback& onSuccess, const FailCallback& onFailure) {
    Reactions r = Plain(onSuccess, onFailure);
    r.serverSuccess = [onSuccess](Json answer) {
        engine::Log::Info("kova server success json : " + KovaServer::MaskedText(answer));
        if (onSuccess) onSuccess(std::move(answer));
    };
    return r;
}

void Send(NetBean& bean, const SuccessCallback& onResponse, const FailCallback& onFailure, Reactions reactions) {
    bean.SetOnResponse(onResponse);
    bean.SetOnFailure(onFailure);
    NetUtil::Post(
        bean,
        [url = bean.Uri(), success = std::move(reactions.serverSuccess),
         error = std::move(reactions.serverError)](const std::string& response) {
            KovaServer::handleResult(response, url, success, error);
        },
        std::move(reactions.transportFailure));
}

}  // namespace detail

void KovaServer::handleResult(const std::string& resp, const std::string& url, const SuccessCallback& success,
                              const FailCallback& fail) {
    // Copying, dumping and walking an answer recurse once per level: a deeper one is refused before it is parsed.
    if (common::JsonDepthExceededAt(resp, kMaxAnswerDepth) != std::string_view::npos) {
        if (fail) fail(BaseCode::DataParseError().Code(), ParseFailure("resp is nested too deeply."));
        return;
    }
    auto answer = KovaSDK::utils::Zson::FromJson(resp);
    if (!answer) {
        if (fail) fail(BaseCode::DataParseError().Code(), ParseFailure("resp is empty."));
        return;
    }
    auto found = answer->find("error_no");
    auto errorNo = found == answer->end() ? std::nullopt : IntegerOf(*found);
    if (!errorNo) {
        if (fail) fail(BaseCode::DataParseError().Code(), ParseFailure("resp error_no is not an integer."));
        return;
    }
    if (*errorNo == 0) {
        if (success) success(std::move(*answer));
        return;
    }
    (*answer)["code"] = BaseCode::KovaServiceFail().Code();
    (*answer)["backend_code"] = *errorNo;
    auto net = NetUtil::SplitUrl(url);
    (*answer)["net"] = net ? Json(*net) : Json();
    if (fail) fail(*errorNo, std::move(*answer));
}

std::string KovaServer::MaskedText(const Json& answer) {
    Json copy = answer;
    MaskTexts(copy);
    return copy.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void KovaServer::gameInfo(SuccessCallback onResponse, FailCallback onFailure) {
    NetBean bean(NetConfig::GameInfoUrl());
    bean.Add("appid", SDKConfig::appId).Add("lang", "1");
    detail::Reactions r;
    r.serverSuccess = [onResponse, onFailure](Json answer) {
        Json result;
        const char* bad = nullptr;
        if (auto it = answer.find("result"); it != answer.end()) {
            result = *it;
            if (!result.is_object()) bad = "resp result is not an object.";
            else if (result.contains("wechatAdConfig") && !result["wechatAdConfig"].is_object())
                bad = "resp wechatAdConfig is not an object.";
            else if (result.contains("douyinAdConfig") && !result["douyinAdConfig"].is_object())
                bad = "resp douyinAdConfig is not an object.";
        }
        if (bad) {
            engine::Log::Info("init post success fail");
            if (onFailure) onFailure(BaseCode::DataParseError().Code(), ParseFailure(bad));
            return;
        }
        engine::Log::Info("init post success");
        if (result.is_object()) {
            if (auto it = result.find("wechatAdConfig"); it != result.end())
                for (auto m = it->begin(); m != it->end(); ++m)
                    SDKConfig::WechatAdConfig.Set(m.key(), foundation::Value::FromJson(m.value()));
            if (auto it = result.find("douyinAdConfig"); it != result.end())
                for (auto m = it->begin(); m != it->end(); ++m)
                    SDKConfig::DouYinAdConfig.Set(m.key(), foundation::Value::FromJson(m.value()));
        }
        if (onResponse) onResponse(std::move(result));
    };
    r.serverError = [onFailure](int code, Json answer) {
        engine::Log::Info("init post success fail");
        if (IsServerError(answer))
            answer["code"] = (code == 10015 ? Event::Init::GameServerClosed() : BaseCode::KovaServiceFail()).Code();
        if (onFailure) onFailure(code, std::move(answer));
    };
    r.transportFailure = [onFailure](Json failure) {
        engine::Log::Info("init post fail");
        if (onFailure) onFailure(BaseCode::NetworkError().Code(), std::move(failure));
    };
    detail::Send(bean, onResponse, onFailure, std::move(r));
}

void KovaServer::login(SuccessCallback onResponse, FailCallback onFailure) {
    NetBean bean(NetConfig::LoginUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("account", LocalData::Get(Constants::key_account))
        .Add("lang", "1")
        .Add("device", SystemUtil::GetUuid());
    detail::Send(bean, onResponse, onFailure, AccountReactions(onResponse, onFailure, true));
}

void KovaServer::register_(SuccessCallback onResponse, FailCallback onFailure) {
    NetBean bean(NetConfig::UserRegisterUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("lang", "1")
        .Add("platform", "windows")
        .Add("mobile_info", "")
        .Add("force_renew", "false")
        .Add("device", SystemUtil::GetUuid());
    detail::Send(bean, onResponse, onFailure, AccountReactions(onResponse, onFailure, false));
}

void KovaServer::UploadRole(const KovaSDK::Bean::Role* role, SuccessCallback onResponse, FailCallback onFailure) {
    if (!role) throw foundation::ArgumentMissingError("UploadRole needs a role");
    NetBean bean(NetConfig::UploadRoleUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("user_id", LocalData::Get(Constants::key_id))
        .Add("platform", "Android")
        .Add("device", SystemUtil::GetUuid())
        .Add("server_id", role->ServerID())
        .Add("server_name", role->ServerName())
        .Add("role_id", role->RoleID())
        .Add("role_name", role->RoleName())
        .Add("vip", role->Vip())
        .Add("level", role->Level());
    detail::Send(bean, onResponse, onFailure, detail::Plain(onResponse, onFailure));
}

void KovaServer::minigameLogin(const std::string& code, const std::string& type, SuccessCallback onSuccess,
                               FailCallback onFailure) {
    NetBean bean(NetConfig::MinigameLoginUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("device", SystemUtil::GetUuid())
        .Add("type", type)
        .Add("code", code)
        .Add("platform", "Android")
        .Add("sdk_version", "3.0.18");
    detail::Send(bean, onSuccess, onFailure, detail::Logged(onSuccess, onFailure));
}

void KovaServer::wxLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure) {
    minigameLogin(code, "9", std::move(onSuccess), std::move(onFailure));
}
void KovaServer::ttLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure) {
    minigameLogin(code, "12", std::move(onSuccess), std::move(onFailure));
}
void KovaServer::ksLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure) {
    minigameLogin(code, "13", std::move(onSuccess), std::move(onFailure));
}

void KovaServer::realName(const std::string& idNo, const std::string& name, SuccessCallback onResponse,
                          FailCallback onFailure) {
    NetBean bean(NetConfig::RealNameUrl());
    bean.Add("appid", SDKConfig::appId)
        .Add("account", LocalData::Get(Constants::key_account))
        .Add("id_no", idNo)
        .Add("region", "cn")
        .Add("name", name);
    detail::Send(bean, onResponse, onFailure, detail::Plain(onResponse, onFailure));
}

void KovaServer::getRemaingTime(SuccessCallback onResponse, FailCallback onFailure) {
    NetBean bean(NetConfig::RemaingTimeUrl());
    bean.Add("appid", SDKConfig::appId).Add("account", LocalData::Get(Constants::key_account));
    detail::Send(bean, onResponse, onFailure, detail::Plain(onResponse, onFailure));
}

void KovaServer::payLimit(SuccessCallback onResponse, FailCallback onFailure) {
    NetBean bean(NetConfig::PayLimitUrl());
    bean.Add("appid", SDKConfig::appId).Add("account", LocalData::Get(Constants::key_account));
    detail::Send(bean, onResponse, onFailure, detail::Plain(onResponse, onFailure));
}

}  // namespace KovaSDK::Core::Runtime::Net
