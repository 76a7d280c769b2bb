#pragma once
// The account server's transport: encoding and signing of a request's fields, and the POST itself.
//
//   NetUtil::Post(bean, [](const std::string& body) { ... }, [](Json failure) { ... });
//
// Threads: Post is called on the main thread; the transfer runs on the network thread and both callbacks run on
// the main thread, resumed by the frame loop.
// Reports: exactly one callback per request. onResponse only for a whole answer with status 200; anything else
//   (another status, a transport error, a time-out, an answer over the size limit, the host destroyed) reaches
//   onFailure with {"code": 3, "msg": "error code: <status>error msg: <error>"} (status 0 when no answer came).
// Bounds: a request lasts at most SetRequestTimeout seconds (default 30), an answer is at most SetMaxAnswerBytes
//   (default 1 MiB), redirects are not followed.
// Failure: an address that is not an absolute http(s) URL throws InvalidOperationError before anything is sent.
//   An error thrown by a callback goes to the engine log after the request is released.
// Secrets: the body, the key and the signature are never logged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kovasdk/core/net/NetBean.h"

namespace KovaSDK::Core::Runtime::Net {

class NetUtil {
public:
    static void Post(const NetBean& bean, HttpSuccessCallback onResponse, HttpFailCallback onFailure);

    // Sets "sdk_version" and "platform" in param, signs its fields and gives the Base64 body; "" for a null or
    // non-object param and on any failure (a value that is not a text, integer, boolean or null; invalid UTF-8).
    static std::string GetRequestParamString(Json& param);
    // MD5 of the UTF-8 bytes as lower-case hex; "" for an empty input.
    static std::string StringToMD5(std::string_view input);
    // The text after the last "/"; none for none, "", a text without "/" or ending in "/".
    static std::optional<std::string> SplitUrl(std::optional<std::string_view> url);

    static void SetRequestTimeout(double seconds);
    static double RequestTimeout();
    static void SetMaxAnswerBytes(std::int64_t bytes);
    static std::int64_t MaxAnswerBytes();

    static constexpr const char* kContentType = "application/json;charset=utf-8";
};

}  // namespace KovaSDK::Core::Runtime::Net
