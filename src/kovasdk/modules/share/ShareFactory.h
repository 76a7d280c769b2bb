#pragma once
// The share module's agent: a new object of the first entry of the configuration's "Share" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/share/BaseShareAgent.h"

namespace KovaSDK::Modules::Share {

class ShareFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Share::BaseShareAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::Share
