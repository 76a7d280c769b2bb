#include "kovasdk/core/net/NetBean.h"

namespace KovaSDK::Core::Runtime::Net {

NetBean& NetBean::Add(const std::string& key, const std::string& value) {
    kvs_[key] = value;
    return *this;
}
NetBean& NetBean::Add(const std::string& key, const char* value) {
    if (value) kvs_[key] = std::string(value);
    else kvs_[key] = nullptr;
    return *this;
}
NetBean& NetBean::Add(const std::string& key, const std::optional<std::string>& value) {
    if (value) kvs_[key] = *value;
    else kvs_[key] = nullptr;
    return *this;
}
NetBean& NetBean::Add(const std::string& key, int value) {
    kvs_[key] = value;
    return *this;
}
NetBean& NetBean::Add(const std::string& key, bool value) {
    kvs_[key] = value;
    return *this;
}

Json& NetBean::Kvs() { return kvs_; }
const Json& NetBean::Kvs() const { return kvs_; }
Json& NetBean::HeaderKVS() { return headers_; }

NetBean& NetBean::AdHeader(const std::string& key, const std::string& value) {
    headers_[key] = value;
    return *this;
}
NetBean& NetBean::AdHeader(const std::string& key, int value) {
    headers_[key] = value;
    return *this;
}
NetBean& NetBean::AdHeader(const std::string& key, bool value) {
    headers_[key] = value;
    return *this;
}

}  // namespace KovaSDK::Core::Runtime::Net
