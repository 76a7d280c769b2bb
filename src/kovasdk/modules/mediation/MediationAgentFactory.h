#pragma once
// The ad agent for a platform: walks the "Mediation" list in order, creating each entry's shared
// instance, and takes the first entry when platform is "" or the entry named platform. Null (with a
// warning) when none is taken. Errors as BaseFactory's.
#include <memory>
#include <string>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/mediation/BaseMediationAgent.h"

namespace KovaSDK::Modules::Mediation {

class MediationAgentFactory : public BaseFactory {
public:
    static constexpr const char* Def = "";
    static constexpr const char* Applovin = "AppLovinMax";
    static constexpr const char* AdMob = "AdMob";
    static constexpr const char* Meta = "Meta";

    static std::shared_ptr<BaseMediationAgent> GetInstance(const std::string& platform);
};

}  // namespace KovaSDK::Modules::Mediation
