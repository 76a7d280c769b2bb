#pragma once
// A typed front of engine::Preferences with a cache. A Save writes and flushes the store only when the value
// differs from what is cached; a load caches only a value that differs from the default it was asked with.
// The cache sees only what goes through LocalStorage: a key written to the store by other code keeps its
// cached value here. Main thread only, no locking.
#include <string>
#include <variant>

class LocalStorage {
public:
    using Value = std::variant<int, float, std::string>;

    static void Save(const std::string& key, int value);
    static void Save(const std::string& key, float value);
    static void Save(const std::string& key, const std::string& value);
    static void Save(const std::string& key, const char* value) { Save(key, std::string(value)); }

    // A key cached with another type is a common::InvalidOperationError (LoadStr gives any type's text).
    static int LoadInt(const std::string& key, int defaultVal = 0);
    static float LoadFloat(const std::string& key, float defaultVal = 0);
    static std::string LoadStr(const std::string& key, const std::string& defaultVal = "");

    // Drops the key from the cache and the store; the store is not flushed.
    static void RemoveKey(const std::string& key);

    // Forgets the cache (tests; a new process starts empty).
    static void ClearCache();

private:
    static bool SetVal(const std::string& key, Value value);
};
