/*
 * Keeps the device id and other text settings in the engine's preference store, saving after each
 * write.
 */
#include "kovasdk/core/SystemUtil.h"

#include <cstdio>
#include <mutex>

#include "engine/Preferences.h"
#include "foundation/Guid.h"
#include "kovasdk/core/SDKConfig.h"

namespace KovaSDK::Core::Runtime::Utils {

using Config::Constants;

std::string SystemUtil::GetPlatform() { return "Android"; }

std::string SystemUtil::GetUuid() {
    static std::mutex mutex;
    // Held from the read to the save. Otherwise two threads that both find no id would each make
    // one, and the id one of them returned would be overwritten.
    std::lock_guard lock(mutex);
    std::string id = engine::Preferences::GetString(Constants::key_device_id, "");
    if (!id.empty()) return id;
    id = foundation::NewGuid();
    std::printf("Generated GUID: %s\n", id.c_str());
    std::fflush(stdout);
    engine::Preferences::SetString(Constants::key_device_id, id);
    engine::Preferences::Save();
    return id;
}

std::string SystemUtil::GetDeviceID() { return GetUuid(); }

void LocalData::Save(const std::string& key, const std::string& value) {
    engine::Preferences::SetString(key, value);
    engine::Preferences::Save();
}

std::string LocalData::Get(const std::string& key) { return engine::Preferences::GetString(key, ""); }

}  // namespace KovaSDK::Core::Runtime::Utils
