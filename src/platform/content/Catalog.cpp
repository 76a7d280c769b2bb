#include "platform/content/Catalog.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "common/JsonText.h"
#include "platform/content/Errors.h"
#include "platform/content/Names.h"

namespace platform::content {

using Json = nlohmann::ordered_json;

namespace {

class Reader {
public:
    explicit Reader(std::string_view source) : source_(source) {}

    Json ParseObject(std::string_view text) const {
        Json j;
        try {
            j = common::ParseJson<Json>(text);
        } catch (const Json::exception& e) {
            Fail("", fmt::format("is not valid JSON ({})", e.what()));
        }
        if (!j.is_object()) Fail("", "is not a JSON object");
        return j;
    }

    [[noreturn]] void Fail(std::string_view where, std::string_view what) const {
        if (where.empty()) throw FormatError(fmt::format("{}: {}", source_, what));
        throw FormatError(fmt::format("{}: {} {}", source_, where, what));
    }

    const Json& Field(const Json& obj, const char* key, std::string_view where) const {
        auto it = obj.find(key);
        if (it == obj.end()) Fail(where, fmt::format("has no \"{}\"", key));
        return *it;
    }
    std::string String(const Json& obj, const char* key, std::string_view where, bool required = true,
                       bool allowEmpty = false) const {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) {
            if (required) Fail(where, fmt::format("has no \"{}\"", key));
            return {};
        }
        if (!it->is_string()) Fail(where, fmt::format("has a \"{}\" that is not a string", key));
        std::string s = it->get<std::string>();
        if (s.empty() && required && !allowEmpty) Fail(where, fmt::format("has an empty \"{}\"", key));
        return s;
    }
    const Json& Array(const Json& obj, const char* key, std::string_view where, const Json& empty) const {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) return empty;
        if (!it->is_array()) Fail(where, fmt::format("has a \"{}\" that is not an array", key));
        return *it;
    }
    std::vector<std::string> Labels(const Json& obj, std::string_view where) const {
        static const Json empty = Json::array();
        std::vector<std::string> out;
        for (const Json& l : Array(obj, "labels", where, empty)) {
            if (!l.is_string() || l.get<std::string>().empty()) Fail(where, "has a label that is not a non-empty string");
            out.push_back(l.get<std::string>());
        }
        return out;
    }

private:
    std::string_view source_;
};

Json LabelsJson(const std::vector<std::string>& labels) {
    Json a = Json::array();
    for (const auto& l : labels) a.push_back(l);
    return a;
}

}  // namespace

Catalog Catalog::Parse(std::string_view text, std::string_view source) {
    Reader r(source);
    Json j = r.ParseObject(text);
    const Json& format = r.Field(j, "format", "");
    if (!format.is_number_integer() || format.get<int>() != kCatalogFormat)
        r.Fail("", fmt::format("has format {} (expected {})", format.dump(), kCatalogFormat));

    Catalog c;
    c.id = r.String(j, "id", "");
    RequireSafeName(c.id, fmt::format("{}: catalog id", source));
    c.version = r.String(j, "version", "", false);
    static const Json empty = Json::array();

    std::size_t i = 0;
    for (const Json& b : r.Array(j, "bundles", "", empty)) {
        std::string where = fmt::format("bundle #{}", i++);
        if (!b.is_object()) r.Fail(where, "is not an object");
        BundleInfo info;
        info.name = r.String(b, "name", where);
        RequireSafeName(info.name, fmt::format("{}: bundle name", source));
        where = fmt::format("bundle '{}'", info.name);
        info.loadPath = r.String(b, "loadPath", where);
        if (info.loadPath.find('\0') != std::string::npos) r.Fail(where, "has a load path containing NUL");
        const Json& size = r.Field(b, "size", where);
        if (!size.is_number_integer() || size.get<std::int64_t>() < 0) r.Fail(where, "has a size that is not a whole number >= 0");
        info.size = size.get<std::int64_t>();
        info.sha256 = r.String(b, "sha256", where);
        if (!IsSha256Hex(info.sha256)) r.Fail(where, "has a sha256 that is not 64 lower-case hex digits");
        auto remote = b.find("remote");
        if (remote != b.end() && !remote->is_boolean()) r.Fail(where, "has a \"remote\" that is not true or false");
        info.remote = remote != b.end() && remote->get<bool>();
        c.bundles.push_back(std::move(info));
    }
    i = 0;
    for (const Json& a : r.Array(j, "assets", "", empty)) {
        std::string where = fmt::format("asset #{}", i++);
        if (!a.is_object()) r.Fail(where, "is not an object");
        AssetInfo info;
        info.key = r.String(a, "key", where);
        RequireSafeKey(info.key, fmt::format("{}: asset key", source));
        where = fmt::format("asset '{}'", info.key);
        info.bundle = r.String(a, "bundle", where);
        info.type = r.String(a, "type", where, false);
        if (info.type.empty()) info.type = "bytes";
        info.labels = r.Labels(a, where);
        c.assets.push_back(std::move(info));
    }
    i = 0;
    for (const Json& s : r.Array(j, "scenes", "", empty)) {
        std::string where = fmt::format("scene #{}", i++);
        if (!s.is_object()) r.Fail(where, "is not an object");
        SceneInfo info;
        info.key = r.String(s, "key", where);
        RequireSafeKey(info.key, fmt::format("{}: scene key", source));
        where = fmt::format("scene '{}'", info.key);
        info.bundle = r.String(s, "bundle", where);
        info.builder = r.String(s, "builder", where);
        info.labels = r.Labels(s, where);
        c.scenes.push_back(std::move(info));
    }
    try {
        c.Index();
    } catch (const FormatError& e) {
        throw FormatError(fmt::format("{}: {}", source, e.what()));
    }
    return c;
}

void Catalog::Index() {
    bundleIndex_.clear();
    assetIndex_.clear();
    sceneIndex_.clear();
    assetLabels_.clear();
    sceneLabels_.clear();
    for (std::size_t i = 0; i < bundles.size(); ++i)
        if (!bundleIndex_.emplace(bundles[i].name, i).second)
            throw FormatError(fmt::format("bundle '{}' is listed twice", bundles[i].name));
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const AssetInfo& a = assets[i];
        if (!bundleIndex_.count(a.bundle))
            throw FormatError(fmt::format("asset '{}' names bundle '{}', which is not listed", a.key, Printable(a.bundle)));
        if (!assetIndex_.emplace(a.key, i).second) throw FormatError(fmt::format("asset '{}' is listed twice", a.key));
        for (const auto& l : a.labels) assetLabels_[l].push_back(i);
    }
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const SceneInfo& s = scenes[i];
        if (!bundleIndex_.count(s.bundle))
            throw FormatError(fmt::format("scene '{}' names bundle '{}', which is not listed", s.key, Printable(s.bundle)));
        if (assetIndex_.count(s.key) || !sceneIndex_.emplace(s.key, i).second)
            throw FormatError(fmt::format("scene '{}' is listed twice", s.key));
        for (const auto& l : s.labels) sceneLabels_[l].push_back(i);
    }
}

std::string Catalog::ToJson() const {
    Json j;
    j["format"] = kCatalogFormat;
    j["id"] = id;
    j["version"] = version;
    Json bs = Json::array();
    for (const auto& b : bundles)
        bs.push_back({{"name", b.name}, {"loadPath", b.loadPath}, {"size", b.size}, {"sha256", b.sha256}, {"remote", b.remote}});
    j["bundles"] = std::move(bs);
    Json as = Json::array();
    for (const auto& a : assets)
        as.push_back({{"key", a.key}, {"bundle", a.bundle}, {"type", a.type}, {"labels", LabelsJson(a.labels)}});
    j["assets"] = std::move(as);
    Json ss = Json::array();
    for (const auto& s : scenes)
        ss.push_back({{"key", s.key}, {"bundle", s.bundle}, {"builder", s.builder}, {"labels", LabelsJson(s.labels)}});
    j["scenes"] = std::move(ss);
    return j.dump(1) + "\n";
}

const BundleInfo* Catalog::FindBundle(std::string_view name) const {
    auto it = bundleIndex_.find(std::string(name));
    return it == bundleIndex_.end() ? nullptr : &bundles[it->second];
}
const AssetInfo* Catalog::FindAsset(std::string_view key) const {
    auto it = assetIndex_.find(std::string(key));
    return it == assetIndex_.end() ? nullptr : &assets[it->second];
}
const SceneInfo* Catalog::FindScene(std::string_view key) const {
    auto it = sceneIndex_.find(std::string(key));
    return it == sceneIndex_.end() ? nullptr : &scenes[it->second];
}

std::vector<std::string> Catalog::BundlesForKey(std::string_view key) const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& b) {
        if (seen.insert(b).second) out.push_back(b);
    };
    std::string k(key);
    if (auto* a = FindAsset(k)) add(a->bundle);
    if (auto* s = FindScene(k)) add(s->bundle);
    if (auto it = assetLabels_.find(k); it != assetLabels_.end())
        for (auto i : it->second) add(assets[i].bundle);
    if (auto it = sceneLabels_.find(k); it != sceneLabels_.end())
        for (auto i : it->second) add(scenes[i].bundle);
    return out;
}

std::vector<std::string> Catalog::AssetsForKey(std::string_view key) const {
    std::vector<std::string> out;
    std::string k(key);
    if (FindAsset(k)) out.push_back(k);
    if (auto it = assetLabels_.find(k); it != assetLabels_.end())
        for (auto i : it->second)
            if (assets[i].key != k) out.push_back(assets[i].key);
    return out;
}

CatalogHashFile CatalogHashFile::Parse(std::string_view text, std::string_view source) {
    CatalogHashFile f;
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || !IsSha256Hex(lines[0]))
        throw FormatError(fmt::format("{}: does not start with a SHA-256 in hex", source));
    f.sha256 = std::string(lines[0]);
    if (lines.size() >= 2) {
        constexpr std::string_view prefix = "ed25519 ";
        if (lines[1].substr(0, prefix.size()) != prefix)
            throw FormatError(fmt::format("{}: second line is not an \"ed25519 <signature>\" line", source));
        f.signature = std::string(lines[1].substr(prefix.size()));
    }
    if (lines.size() > 2) throw FormatError(fmt::format("{}: has more than two lines", source));
    return f;
}

std::string CatalogHashFile::ToText() const {
    std::string out = sha256 + "\n";
    if (signature) out += "ed25519 " + *signature + "\n";
    return out;
}

std::string CatalogRef::RemoteHashUrl() const {
    constexpr std::string_view ext = ".json";
    if (remoteUrl.size() >= ext.size() && remoteUrl.compare(remoteUrl.size() - ext.size(), ext.size(), ext) == 0)
        return remoteUrl.substr(0, remoteUrl.size() - ext.size()) + ".hash";
    return remoteUrl + ".hash";
}

ContentSettings ContentSettings::Parse(std::string_view text, std::string_view source) {
    Reader r(source);
    Json j = r.ParseObject(text);
    ContentSettings s;
    static const Json empty = Json::array();
    std::unordered_set<std::string> ids;
    std::size_t i = 0;
    for (const Json& c : r.Array(j, "catalogs", "", empty)) {
        std::string where = fmt::format("catalog #{}", i++);
        if (!c.is_object()) r.Fail(where, "is not an object");
        CatalogRef ref;
        ref.id = r.String(c, "id", where);
        RequireSafeName(ref.id, fmt::format("{}: catalog id", source));
        ref.file = r.String(c, "file", where);
        RequireSafeName(ref.file, fmt::format("{}: catalog file", source));
        ref.remoteUrl = r.String(c, "remoteUrl", where, false);
        if (!ids.insert(ref.id).second) r.Fail(where, fmt::format("repeats the catalog id '{}'", ref.id));
        s.catalogs.push_back(std::move(ref));
    }
    s.catalogPublicKey = r.String(j, "catalogPublicKey", "", false);
    if (auto it = j.find("maxConcurrentRequests"); it != j.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<int>() < 0) r.Fail("", "has a maxConcurrentRequests that is not a whole number >= 0");
        s.maxConcurrentRequests = it->get<int>();
    }
    return s;
}

std::string ContentSettings::ToJson() const {
    Json j;
    j["format"] = kCatalogFormat;
    Json cs = Json::array();
    for (const auto& c : catalogs) cs.push_back({{"id", c.id}, {"file", c.file}, {"remoteUrl", c.remoteUrl}});
    j["catalogs"] = std::move(cs);
    j["catalogPublicKey"] = catalogPublicKey;
    j["maxConcurrentRequests"] = maxConcurrentRequests;
    return j.dump(1) + "\n";
}

}  // namespace platform::content
