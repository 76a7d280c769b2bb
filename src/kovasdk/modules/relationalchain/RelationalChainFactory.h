#pragma once
// The RelationalChain module's agent: a new object of the first entry of the configuration's "RelationalChain" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/relationalchain/BaseRelationalChainAgent.h"

namespace KovaSDK::Modules::RelationalChain {

class RelationalChainFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::RelationalChain::BaseRelationalChainAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::RelationalChain
