/*
 * Resolves the rank list agent by giving FirstAgent the list's name, the configuration member that
 * holds it and the base type the result must have.
 */
#include "kovasdk/modules/relationalchain/RelationalChainFactory.h"

namespace KovaSDK::Modules::RelationalChain {

std::shared_ptr<KovaSDK::Modules::RelationalChain::BaseRelationalChainAgent> RelationalChainFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::RelationalChain::BaseRelationalChainAgent>(
        "RelationalChain", &Module::RelationalChain, "RelationalChain", Creation::NewObject,
        "KovaSDK.Modules.RelationalChain.BaseRelationalChainAgent");
}

}  // namespace KovaSDK::Modules::RelationalChain
