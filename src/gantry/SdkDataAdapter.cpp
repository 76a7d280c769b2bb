/*
 * Implements the parts of the store that need no template: locked writes and the error line.
 */
#include "gantry/SdkDataAdapter.h"

#include "engine/Log.h"

void SdkDataAdapter::Set(std::string_view key, foundation::Value value) {
    std::lock_guard lock(m_Mutex);
    m_Dict.Set(key, std::move(value));
}

void SdkDataAdapter::LogGetError(std::string_view key) {
    engine::Log::Error("SDK Get Data Error! Key:" + std::string(key));
}
