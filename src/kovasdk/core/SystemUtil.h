#pragma once
// The device id kept in the preference store, the platform name, and text preferences saved at once.
#include <string>

namespace KovaSDK::Core::Runtime::Utils {

class SystemUtil {
public:
    static std::string GetPlatform();
    // The text under "dev_id"; when there is none, a new GUID is made (once, under a lock), written to
    // standard output as "Generated GUID: <id>", stored and saved. Any thread.
    static std::string GetUuid();
    static std::string GetDeviceID();
};

class LocalData {
public:
    // Stores the text and saves the preference store at once.
    static void Save(const std::string& key, const std::string& value);
    // The text under key; "" when there is none.
    static std::string Get(const std::string& key);
};

}  // namespace KovaSDK::Core::Runtime::Utils
