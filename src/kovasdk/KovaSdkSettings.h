#pragma once
// The app's settings toward the publisher SDK: the packaged asset "KovaSdkSettings", each key overridden by
// the environment variable LANTERN_ + key (LANTERN_KOVA_APP_KEY, ...). The app id and key have no default;
// the three addresses default to the publisher's pages and must be https addresses.
#include <string>

#include "common/Error.h"
#include "engine/Settings.h"

namespace KovaSDK {

struct KovaSdkSettings {
    std::string KOVA_APP_ID;
    std::string KOVA_APP_KEY;
    std::string KOVA_API_URL = "https://api.vaskel.example/";
    std::string KOVA_USER_PROTOCOL_URL = "https://www.vaskel.example/marketing/legal/user-en.html";
    std::string KOVA_PRIVACY_PROTOCOL_URL = "https://www.vaskel.example/marketing/legal/private-en.html";

    static constexpr const char* kAssetName = "KovaSdkSettings";

    // Asset, then environment; an empty value counts as absent. Throws KovaSdkSettingsError with
    // "SDK settings missing: " + key for a missing id or key, "SDK settings: " + key + " must be an https
    // address" for an address that is not one, and the asset's own fault for an unreadable asset.
    static KovaSdkSettings Load();
};
LANTERN_SETTINGS(KovaSdkSettings, KOVA_APP_ID, KOVA_APP_KEY, KOVA_API_URL, KOVA_USER_PROTOCOL_URL,
                 KOVA_PRIVACY_PROTOCOL_URL)

class KovaSdkSettingsError : public common::InvalidDataError {
public:
    using InvalidDataError::InvalidDataError;
};

// "https://" (any letter case) followed by a host.
bool IsHttpsAddress(const std::string& address);

}  // namespace KovaSDK
