#pragma once
// Event tracking shared by the analytics and attribution agents. Dictionaries belong to the caller;
// none is a null pointer. TrackRevenue may write into the caller's dictionary.
#include <optional>
#include <string>

#include "common/Value.h"

namespace KovaSDK::Interfaces {

class ITrack {
public:
    virtual ~ITrack() = default;
    virtual void Track(const std::string& eventName, const std::optional<std::string>& eventToken,
                       const common::Dictionary* properties) = 0;
    virtual void TrackRevenue(const std::string& eventName, const std::optional<std::string>& eventToken,
                              double price, const std::string& currency, common::Dictionary* properties) = 0;
};

}  // namespace KovaSDK::Interfaces
