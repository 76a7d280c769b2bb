/*
 * Requests the authentication agent with Creation::NewObject, where the attribution factory asks
 * for a shared one, so a caller that needs the same object again must keep the pointer.
 */
#include "kovasdk/modules/authentication/AuthenticationAgentFactory.h"

namespace KovaSDK::Modules::Authentication {

std::shared_ptr<KovaSDK::Interfaces::IAuthenticate> AuthenticationAgentFactory::GetInstance() {
    return FirstAgent<KovaSDK::Interfaces::IAuthenticate>("Authentication", &Module::Authentication, "authentication",
                                                          Creation::NewObject, "KovaSDK.Interfaces.IAuthenticate");
}

}  // namespace KovaSDK::Modules::Authentication
