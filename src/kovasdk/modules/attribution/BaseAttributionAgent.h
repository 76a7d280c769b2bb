/*
 * Joins the reflection base with the ITrack interface, so one pointer type serves both creation by
 * name and event tracking, and adds the account and registration calls.
 */
#pragma once
// Base of the attribution agents. Dictionaries belong to the caller; none is a null pointer.
#include <optional>
#include <string>

#include "common/Value.h"
#include "kovasdk/modules/analytics/ITrack.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Attribution {

class BaseAttributionAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::ITrack {
public:
    virtual void SetIdentifier(const std::string& accountId, const common::Dictionary* properties) = 0;
    virtual void TrackRegister() = 0;
    // Agents treat eventToken differently: AdjustAgent sends nothing without it,
    // GravityEngineAgent ignores it.
    void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
               const common::Dictionary* properties) override = 0;
    // Although properties is mutable here, AdjustAgent and GravityEngineAgent only read it.
    void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                      const std::string& currency, common::Dictionary* properties) override = 0;
};

}  // namespace KovaSDK::Modules::Attribution
