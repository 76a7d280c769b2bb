/*
 * Defines one share operation, which takes an option record and reports a BasicResult to a
 * callback, and joins it to the type registry's base class.
 */
#pragma once
// Sharing: an interface and a base, no agent.
#include <functional>

#include "kovasdk/core/Records.h"
#include "kovasdk/core/Results.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Interfaces {

class IShare {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::BasicResult&)>;

    virtual ~IShare() = default;
    virtual void Share(const KovaSDK::Bean::ShareOption& option, Callback callback) = 0;
};

}  // namespace KovaSDK::Interfaces

namespace KovaSDK::Modules::Share {

class BaseShareAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::IShare {
public:
    // Stays pure, so a class derived from this base remains abstract until it defines Share.
    void Share(const KovaSDK::Bean::ShareOption& option, Callback callback) override = 0;
};

}  // namespace KovaSDK::Modules::Share
