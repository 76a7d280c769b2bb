#pragma once
// Rank lists: a base, no interface and no agent.
#include <nlohmann/json.hpp>

#include "common/Value.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::RelationalChain {

class BaseRelationalChainAgent : public platform::hotupdate::Reflectable {
public:
    virtual void SetRankData(const nlohmann::ordered_json& option) = 0;
    virtual void ShowRankList(const common::Dictionary& option) = 0;
    virtual void ShowGroupRankList(const common::Dictionary& option) = 0;
    virtual void HideOpenData() = 0;
};

}  // namespace KovaSDK::Modules::RelationalChain
