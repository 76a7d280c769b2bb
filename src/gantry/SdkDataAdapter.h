#pragma once
// The facade's key-value store of game facts. Keys are compared exactly, letter case included.
// Every access takes the store's lock: the push token is written from the SDK's own thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Value.h"

class SdkDataAdapter {
public:
    SdkDataAdapter() : m_Dict(20) {}

    // Inserts the entry or replaces the value of an existing key.
    void Set(std::string_view key, foundation::Value value);

    // What Get<T> returns: std::optional<T> for the object types (text, JSON), T itself for the value
    // types (bool, int32, int64, double, DateTime), and the stored Value for T = Value.
    template <class T>
    using Result = std::conditional_t<std::is_same_v<T, foundation::Value>, foundation::Value,
                                      std::conditional_t<std::is_same_v<T, std::string> ||
                                                             std::is_same_v<T, foundation::Value::Json>,
                                                         std::optional<T>, T>>;

    // Missing key: the empty result (none, or zero) without a message. A value of type T: that value.
    // None where T is an object type: none. Anything else: the error line "SDK Get Data Error! Key:" + key
    // and the empty result.
    template <class T>
    Result<T> Get(std::string_view key) const {
        {
            std::lock_guard lock(m_Mutex);
            const foundation::Value* value = m_Dict.Find(key);
            if (!value) return Result<T>{};
            if constexpr (std::is_same_v<T, foundation::Value>) {
                return *value;
            } else {
                if (const auto* typed = value->TryGet<T>()) return *typed;
                if constexpr (!std::is_same_v<Result<T>, T>)
                    if (value->IsNone()) return Result<T>{};
            }
        }
        LogGetError(key);
        return Result<T>{};
    }

private:
    static void LogGetError(std::string_view key);

    mutable std::mutex m_Mutex;
    foundation::Dictionary m_Dict;
};
