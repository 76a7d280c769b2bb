#pragma once
// The account server's operations: each fills a NetBean, posts it and judges the answer.
//
// Threads: called on the main thread; every report runs there, later, at most once per call.
// Reports:
//   - success: the answer ("code" 1 added), or for gameInfo its "result" object (null when there is none), or
//     for the mini-game logins and orders the answer unchanged;
//   - server error: onFailure(error_no, answer + "code" 10 (1001 for game info's 10015), "backend_code", "net");
//   - transport failure: onFailure(3, {"code": 3, "msg": "error code: ..."});
//   - an answer that is no JSON object, nests deeper than kMaxAnswerDepth, has no integer "error_no", or a game info
//     whose "result" or ad settings are not objects: onFailure(6, {"code": 6, "msg": "resp ... "}), SDKConfig
//     unchanged;
//   - login and register error 1006: logout and login again through the base flow, at most kMaxReloginRounds in a
//     row; the next 1006 is reported as a server error.
// Failure: an address that is not absolute throws InvalidOperationError, a null role or order
//   ArgumentMissingError; nothing is sent then.
#include <cstddef>
#include <optional>
#include <string>

#include "kovasdk/core/net/NetBean.h"

namespace KovaSDK::Bean {
class Role;
}
namespace KovaSDK::Models {
class BillingModel;
}

namespace KovaSDK::Core::Runtime::Net {

class KovaServer {
public:
    static void gameInfo(SuccessCallback onResponse, FailCallback onFailure);
    static void login(SuccessCallback onResponse, FailCallback onFailure);
    static void register_(SuccessCallback onResponse, FailCallback onFailure);
    static void UploadRole(const KovaSDK::Bean::Role* role, SuccessCallback onResponse, FailCallback onFailure);
    static void minigameLogin(const std::string& code, const std::string& type, SuccessCallback onSuccess,
                              FailCallback onFailure);
    static void wxLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure);
    static void ttLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure);
    static void ksLogin(const std::string& code, SuccessCallback onSuccess, FailCallback onFailure);
    static void WeChatVirtualBilling(const KovaSDK::Models::BillingModel* info, const std::string& payType,
                                     SuccessCallback onResponse, FailCallback onFailure);
    static void DouYinVirtualBilling(const KovaSDK::Models::BillingModel* info, const std::string& payType,
                                     SuccessCallback onResponse, FailCallback onFailure);
    static void realName(const std::string& idNo, const std::string& name, SuccessCallback onResponse,
                         FailCallback onFailure);
    static void devPay(const KovaSDK::Models::BillingModel* order, SuccessCallback onResponse, FailCallback onFailure);
    static void getRemaingTime(SuccessCallback onResponse, FailCallback onFailure);
    static void payLimit(SuccessCallback onResponse, FailCallback onFailure);

    // Judges one answer text of the request to url: success(answer) for "error_no" 0, else
    // fail(error_no, answer with "code" 10, "backend_code", "net"); fail(6, {"code": 6, "msg": ...}) when the
    // text holds no object or no integer "error_no", or nests arrays and objects deeper than kMaxAnswerDepth.
    static void handleResult(const std::string& resp, const std::string& url, const SuccessCallback& success,
                             const FailCallback& fail);

    // The JSON text of the answer with every text value masked (all but the last four characters).
    static std::string MaskedText(const Json& answer);

    static constexpr int kMaxReloginRounds = 3;
    static constexpr std::size_t kMaxAnswerDepth = 64;
};

}  // namespace KovaSDK::Core::Runtime::Net
