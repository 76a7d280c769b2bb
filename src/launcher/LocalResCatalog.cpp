#include "launcher/LocalResCatalog.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/Error.h"
#include "common/JsonText.h"

namespace {

std::optional<std::string> OptionalText(const nlohmann::json& entry, const char* key, std::size_t index) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw common::InvalidDataError("LocalResCatalog: \"Entries\"[" + std::to_string(index) + "]." + key +
                                       " is not a string: " + it->dump());
    return it->get<std::string>();
}

}  // namespace

LocalResCatalog LocalResCatalog::FromJson(const std::string& text) {
    nlohmann::json json;
    try {
        json = common::ParseJson<nlohmann::json>(text);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, and out_of_range for a number too large for a double ("2e817").
        throw common::InvalidDataError(std::string("LocalResCatalog: not JSON: ") + e.what());
    }
    if (!json.is_object()) throw common::InvalidDataError("LocalResCatalog: not a JSON object: " + json.dump());
    LocalResCatalog catalog;
    auto entries = json.find("Entries");
    if (entries == json.end() || entries->is_null()) return catalog;
    if (!entries->is_array())
        throw common::InvalidDataError("LocalResCatalog: \"Entries\" is not an array: " + entries->dump());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto& e = (*entries)[i];
        if (!e.is_object())
            throw common::InvalidDataError("LocalResCatalog: \"Entries\"[" + std::to_string(i) +
                                           "] is not an object: " + e.dump());
        catalog.Entries.push_back({OptionalText(e, "PrimaryKey", i), OptionalText(e, "RuntimePath", i)});
    }
    return catalog;
}

bool LocalResCatalog::TryGetValue(const std::string& primaryKey, BundleEntry& entry) {
    if (!m_EntryDict) {
        std::unordered_map<std::string, BundleEntry> dict;
        dict.reserve(Entries.size());
        for (const auto& e : Entries) {
            if (!e.PrimaryKey) throw common::ArgumentMissingError("LocalResCatalog: an entry has no PrimaryKey");
            if (!dict.emplace(*e.PrimaryKey, e).second)
                throw common::InvalidOperationError("LocalResCatalog: the PrimaryKey '" + *e.PrimaryKey +
                                                    "' is listed more than once");
        }
        m_EntryDict = std::move(dict);
    }
    auto it = m_EntryDict->find(primaryKey);
    if (it == m_EntryDict->end()) return false;
    entry = it->second;
    return true;
}

void LocalResCatalog::AddBundleEntry(std::string primaryKey, std::string runtimePath) {
    Entries.push_back({std::move(primaryKey), std::move(runtimePath)});
}
