#include "kovasdk/core/net/NetUtil.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Digest.h"
#include "common/Error.h"
#include "common/Regex.h"
#include "common/Utf.h"
#include "engine/Log.h"
#include "engine/tasks/Tasks.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StatusCodes.h"
#include "kovasdk/core/net/CoroutineManager.h"
#include "platform/http/WebRequest.h"

namespace KovaSDK::Core::Runtime::Net {
namespace {

using engine::tasks::CancellationToken;
using engine::tasks::Task;
using platform::http::RequestResult;
using platform::http::WebRequest;

std::atomic<double> g_timeoutSeconds{30};
std::atomic<std::int64_t> g_maxAnswerBytes{std::int64_t{1} << 20};

// Unicode White_Space.
bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view text) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        auto cp = common::text::DecodeUtf8(text, i);
        if (cp && IsWhiteSpace(*cp)) continue;
        if (begin == text.size()) begin = at;
        end = i;
    }
    if (begin >= end) return {};
    return text.substr(begin, end - begin);
}

// The value's text form: a text as it is, an integer in decimal, "True"/"False", null "". None for anything else.
std::optional<std::string> ValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::null: return std::string();
        default: return std::nullopt;
    }
}

bool IsAbsoluteHttpUrl(const std::string& url) {
    static const std::regex pattern("^[Hh][Tt][Tt][Pp][Ss]?://[^/?#\\s]+([/?#].*)?$");
    return std::regex_match(url, pattern);
}

Json Failure(long status, const std::string& error) {
    return KovaSDK::Core::Event::BaseCode::NetworkError().JsonWithMsg(
        "error code: " + std::to_string(status) + "error msg: " + error);
}

// Releases the request, then runs the one callback its end calls for.
void Report(WebRequest& request, bool cancelled, const HttpSuccessCallback& onResponse,
            const HttpFailCallback& onFailure) {
    if (cancelled) request.Dispose();  // the host went: the request ends as aborted
    const bool ok = !cancelled && request.Result() == RequestResult::Success && request.ResponseCode() == 200;
    if (ok) {
        std::string body = request.Text();
        request.Dispose();
        if (onResponse) onResponse(body);
        return;
    }
    Json failure = Failure(request.ResponseCode(), request.Error());
    request.Dispose();
    if (onFailure) onFailure(std::move(failure));
}

Task<> InnerPost(std::string uri, Json kvs, HttpSuccessCallback onResponse, HttpFailCallback onFailure,
                 CancellationToken token) {
    engine::Log::Info("call req: ");
    engine::Log::Info(uri);
    WebRequest request = WebRequest::Post(uri, NetUtil::GetRequestParamString(kvs), NetUtil::kContentType);
    request.SetTimeout(NetUtil::RequestTimeout());
    request.SetStallTimeout(NetUtil::RequestTimeout());
    request.SetMaxBodyBytes(NetUtil::MaxAnswerBytes());
    request.SetRedirectLimit(0);
    request.Send();

    // GCC 12: no temporaries with destructors inside the co_await expression or in conditional expressions
    // of this coroutine; named values only.
    std::function<bool()> done = [request] { return request.IsDone(); };
    const bool cancelled = co_await engine::tasks::WaitUntil(done, engine::Stage::Update, token).OrCancelled();
    Report(request, cancelled, onResponse, onFailure);
}

}  // namespace

void NetUtil::Post(const NetBean& bean, HttpSuccessCallback onResponse, HttpFailCallback onFailure) {
    if (!IsAbsoluteHttpUrl(bean.Uri()))
        throw foundation::InvalidOperationError("account server address is not absolute: " + bean.Uri());
    engine::tasks::StartHosted(CoroutineManager::Instance(),
                               [uri = bean.Uri(), kvs = bean.Kvs(), onResponse = std::move(onResponse),
                                onFailure = std::move(onFailure)](CancellationToken token) mutable {
                                   return InnerPost(std::move(uri), std::move(kvs), std::move(onResponse),
                                                    std::move(onFailure), std::move(token));
                               });
}

std::string NetUtil::GetRequestParamString(Json& param) {
    if (!param.is_object()) return "";
    try {
        param["sdk_version"] = Config::SDKConfig::sdkVersion;
        param["platform"] = "Android";

        std::vector<std::pair<std::u16string, std::pair<std::string, std::string>>> pairs;
        pairs.reserve(param.size());
        for (auto it = param.begin(); it != param.end(); ++it) {
            auto text = ValueText(it.value());
            if (!text) return "";
            pairs.push_back({common::text::ToUtf16(it.key()), {it.key(), std::move(*text)}});
        }
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        Json body = Json::object();
        std::string signed_;
        for (const auto& [units, entry] : pairs) {
            body[entry.first] = entry.second;
            signed_ += entry.first;
            signed_ += entry.second;
        }
        std::string toSign(TrimWhiteSpace(signed_));
        if (Config::SDKConfig::secretKey) toSign += *Config::SDKConfig::secretKey;
        body["sign"] = StringToMD5(toSign);
        return common::Base64Encode(body.dump(-1, ' ', false, Json::error_handler_t::strict));
    } catch (...) {
        return "";
    }
}

std::string NetUtil::StringToMD5(std::string_view input) {
    if (input.empty()) return "";
    try {
        return common::Md5Hex(input);
    } catch (...) {
        return "";
    }
}

std::optional<std::string> NetUtil::SplitUrl(std::optional<std::string_view> url) {
    if (!url || url->empty()) return std::nullopt;
    auto slash = url->rfind('/');
    if (slash == std::string_view::npos || slash + 1 == url->size()) return std::nullopt;
    return std::string(url->substr(slash + 1));
}

void NetUtil::SetRequestTimeout(double seconds) { g_timeoutSeconds = seconds; }
double NetUtil::RequestTimeout() { return g_timeoutSeconds; }
void NetUtil::SetMaxAnswerBytes(std::int64_t bytes) { g_maxAnswerBytes = bytes; }
std::int64_t NetUtil::MaxAnswerBytes() { return g_maxAnswerBytes; }

}  // namespace KovaSDK::Core::Runtime::Net
