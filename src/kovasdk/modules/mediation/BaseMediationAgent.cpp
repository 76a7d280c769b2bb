/*
 * Forwards a platform lookup to the factory; the body sits here because the factory's header
 * already includes the base's header.
 */
#include "kovasdk/modules/mediation/BaseMediationAgent.h"

#include "kovasdk/modules/mediation/MediationAgentFactory.h"

namespace KovaSDK::Modules::Mediation {

std::shared_ptr<BaseMediationAgent> BaseMediationAgent::GetPlatform(const std::string& platform) const {
    return MediationAgentFactory::GetInstance(platform);
}

}  // namespace KovaSDK::Modules::Mediation
