#pragma once
// The launcher's constant preference keys.

class LocalDefines {
public:
    static constexpr const char* PrivacyKey = "PrivacyKey";
};
