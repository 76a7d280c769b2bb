#pragma once
// The attribution module's agent: its shared instance of the first entry of the configuration's "Attribution" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>
#include <vector>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/attribution/BaseAttributionAgent.h"

namespace KovaSDK::Modules::Attribution {

class AttributionAgentFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Attribution::BaseAttributionAgent> GetInstance();
    // The shared instance of every entry, in order ("found attribution agent: <name>, init it now." each);
    // empty when the module has none.
    static std::vector<std::shared_ptr<KovaSDK::Modules::Attribution::BaseAttributionAgent>> GetInstances();
};

}  // namespace KovaSDK::Modules::Attribution
