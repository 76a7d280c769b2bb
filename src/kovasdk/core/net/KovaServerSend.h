#pragma once
// What the operations of KovaServer share: the send path and the common reactions (internal).
#include <functional>
#include <string>

#include "kovasdk/core/net/NetBean.h"

namespace KovaSDK::Core::Runtime::Net::detail {

struct Reactions {
    std::function<void(Json)> serverSuccess;
    std::function<void(int, Json)> serverError;
    std::function<void(Json)> transportFailure;
};

// The reactions of most operations: "code" 1 then onResponse; onFailure(code, answer); onFailure(3, failure).
Reactions Plain(const SuccessCallback& onResponse, const FailCallback& onFailure);
// The reactions of the mini-game logins and orders: the masked answer logged, then onSuccess unchanged.
Reactions Logged(const SuccessCallback& onSuccess, const FailCallback& onFailure);

// Records the callbacks on the bean and posts it; the answer goes through KovaServer::handleResult.
void Send(NetBean& bean, const SuccessCallback& onResponse, const FailCallback& onFailure, Reactions reactions);

}  // namespace KovaSDK::Core::Runtime::Net::detail
