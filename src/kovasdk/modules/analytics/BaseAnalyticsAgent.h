/*
 * Sets out what an analytics agent must implement: user properties, login, super properties and
 * event tracking, all pure virtual. It joins Reflectable, the object type the registry hands out,
 * with ITrack, whose tracking methods take an event token, and adds shorter forms without one.
 */
#pragma once
// Base of the analytics agents. Dictionaries belong to the caller; none is a null pointer.
#include <optional>
#include <string>

#include "common/Value.h"
#include "kovasdk/modules/analytics/ITrack.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Analytics {

class BaseAnalyticsAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::ITrack {
public:
    virtual void UserSet(const common::Dictionary* properties) = 0;
    virtual void UserSetOnce(const common::Dictionary* properties) = 0;
    virtual void Login(const std::string& accountId) = 0;
    virtual std::string GetDistinctID() = 0;
    virtual void SetSuperProperties(const common::Dictionary* properties) = 0;
    // No value is a different answer from an empty dictionary: ThinkingDataAgent returns none when
    // it has no first app id to ask about.
    virtual std::optional<common::Dictionary> GetSuperProperties() = 0;
    virtual std::optional<common::Dictionary> GetPresetProperties() = 0;
    virtual void Track(const std::string& eventName, const common::Dictionary* properties) = 0;
    // Redeclared because the shorter Track above would otherwise hide ITrack's version from calls
    // made through this class.
    void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
               const common::Dictionary* properties) override = 0;
    // The dictionary is not const, unlike in Track, since an implementation may add entries to it.
    virtual void TrackRevenue(const std::string& eventName, double price, const std::string& currency,
                              common::Dictionary* properties) = 0;
    void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken, double price,
                      const std::string& currency, common::Dictionary* properties) override = 0;
    virtual void TrackError(const std::string& eventName, const common::Dictionary* properties) = 0;
};

}  // namespace KovaSDK::Modules::Analytics
