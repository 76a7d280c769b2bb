#include "launcher/LocalStorage.h"

#include <fmt/format.h>

#include <unordered_map>

#include "engine/Preferences.h"
#include "common/Error.h"

namespace {

std::unordered_map<std::string, LocalStorage::Value>& Dict() {
    static std::unordered_map<std::string, LocalStorage::Value> s_StorageDict;
    return s_StorageDict;
}

const char* TypeName(const LocalStorage::Value& v) {
    switch (v.index()) {
        case 0: return "an int";
        case 1: return "a float";
        default: return "a string";
    }
}

template <class T>
const T& Cached(const std::string& key, const LocalStorage::Value& v, const char* wanted) {
    if (const T* value = std::get_if<T>(&v)) return *value;
    throw common::InvalidOperationError(
        fmt::format("LocalStorage: key '{}' is cached as {}, not {}", key, TypeName(v), wanted));
}

}  // namespace

bool LocalStorage::SetVal(const std::string& key, Value value) {
    auto& dict = Dict();
    auto it = dict.find(key);
    if (it == dict.end()) {
        dict.emplace(key, std::move(value));
        return true;
    }
    if (it->second == value) return false;
    it->second = std::move(value);
    return true;
}

void LocalStorage::Save(const std::string& key, int value) {
    if (!SetVal(key, value)) return;
    engine::Preferences::SetInt(key, value);
    engine::Preferences::Save();
}

void LocalStorage::Save(const std::string& key, float value) {
    if (!SetVal(key, value)) return;
    engine::Preferences::SetFloat(key, value);
    engine::Preferences::Save();
}

void LocalStorage::Save(const std::string& key, const std::string& value) {
    if (!SetVal(key, value)) return;
    engine::Preferences::SetString(key, value);
    engine::Preferences::Save();
}

int LocalStorage::LoadInt(const std::string& key, int defaultVal) {
    auto& dict = Dict();
    if (auto it = dict.find(key); it != dict.end()) return Cached<int>(key, it->second, "an int");
    int value = engine::Preferences::GetInt(key, defaultVal);
    if (value != defaultVal) SetVal(key, value);
    return value;
}

float LocalStorage::LoadFloat(const std::string& key, float defaultVal) {
    auto& dict = Dict();
    if (auto it = dict.find(key); it != dict.end()) return Cached<float>(key, it->second, "a float");
    float value = engine::Preferences::GetFloat(key, defaultVal);
    if (value != defaultVal) SetVal(key, value);
    return value;
}

std::string LocalStorage::LoadStr(const std::string& key, const std::string& defaultVal) {
    auto& dict = Dict();
    if (auto it = dict.find(key); it != dict.end()) {
        const Value& v = it->second;
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<int>(&v)) return std::to_string(*i);
        return fmt::format("{}", std::get<float>(v));
    }
    std::string value = engine::Preferences::GetString(key, defaultVal);
    if (value != defaultVal) SetVal(key, value);
    return value;
}

void LocalStorage::RemoveKey(const std::string& key) {
    Dict().erase(key);
    if (engine::Preferences::HasKey(key)) engine::Preferences::DeleteKey(key);
}

void LocalStorage::ClearCache() { Dict().clear(); }
