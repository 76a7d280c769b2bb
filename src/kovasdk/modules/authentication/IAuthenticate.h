#pragma once
// Authentication: the interface the factory returns, and a base; no agent.
#include <functional>

#include "kovasdk/core/Results.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Interfaces {

class IAuthenticate {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::LoginResult&)>;

    virtual ~IAuthenticate() = default;
    virtual void Authenticate(Callback callback) = 0;
};

}  // namespace KovaSDK::Interfaces

namespace KovaSDK::Modules::Authentication {

class BaseAuthenticationAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::IAuthenticate {
public:
    void Authenticate(Callback callback) override = 0;
};

}  // namespace KovaSDK::Modules::Authentication
