#pragma once
// The app's settings for SDK initialisation: a plain record of get/set properties. Its text form is the
// class name only, so logging it never shows the key.
#include <string>

#include "kovasdk/core/Property.h"

namespace KovaSDK::Models {

class AppModel {
    KOVA_PROPERTY(std::string, AppId);
    KOVA_PROPERTY(std::string, AppKey);
    KOVA_PROPERTY(std::string, AppRequestURL);
    KOVA_PROPERTY(std::string, UserProtocolURL);
    KOVA_PROPERTY(std::string, PrivacyProtocolURL);
    KOVA_PROPERTY(bool, DebugMode) = false;

public:
    std::string ToString() const { return "KovaSDK.Models.AppModel"; }
    bool operator==(const AppModel&) const = default;
};

}  // namespace KovaSDK::Models
