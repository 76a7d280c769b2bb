#pragma once
// The authentication module's agent: a new object of the first entry of the configuration's "Authentication" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/authentication/IAuthenticate.h"

namespace KovaSDK::Modules::Authentication {

class AuthenticationAgentFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Interfaces::IAuthenticate> GetInstance();
};

}  // namespace KovaSDK::Modules::Authentication
