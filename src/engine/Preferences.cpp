/*
 * Keeps typed entries in one process-wide Store and moves them to and from a checksummed file.
 * Each Preferences operation except Reload works through an Access, which locks the mutex and
 * loads the file on first use. Changes set the dirty flag, and Save serializes the map only when
 * it is set. Loading goes from header check to JSON to map, and a failure on the way makes the
 * file count as corrupt. Error texts gather in the Access and are logged after the unlock.
 */
#include "engine/Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/Digest.h"
#include "common/Files.h"
#include "common/JsonText.h"
#include "common/Utf.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// File layout: one header line "LANTERNPREFS <version> <crc32 of body, hex> <body length>\n", then the
// body, a JSON object {"entries":[{"k":key,"t":"int"|"float"|"string","v":value}, ...]}. Texts that are
// not valid UTF-8 are stored as hex under "kx"/"vx"; non-finite floats as "nan", "inf", "-inf".
constexpr const char* kMagic = "LANTERNPREFS";
constexpr int kVersion = 1;

using Value = std::variant<int, float, std::string>;

// The mutex guards the other fields. loaded means that a load was attempted, not that a file was
// found; dirty means that Save has something to write.
struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    // Set when a corrupt store could not be moved aside: Save must not overwrite it.
    bool keepOffDisk = false;
    std::string path;
    std::map<std::string, Value> entries;
};

// Allocated once and never deleted, so calls made while static objects are destroyed at exit still
// find a live store.
Store& S() {
    static Store* s = new Store();
    return *s;
}

// Reflected CRC-32 with one table lookup per byte. As an example of the table, entry 128 is
// shifted right seven times to 1, and the eighth step turns that into 0xEDB88320. Empty data gives
// 0, as the starting value and the final XOR cancel out.
std::uint32_t Crc32(const std::string& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : data) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The JSON library's dump throws on a string that is not valid UTF-8, so such text goes under the
// hex name. Exactly one of the two names is written, which is how GetText tells the forms apart.
void PutText(Json& obj, const char* plain, const char* hex, const std::string& text) {
    if (common::text::IsValidUtf8(text)) obj[plain] = text;
    else obj[hex] = common::HexEncode(text);
}

std::string GetText(const Json& obj, const char* plain, const char* hex) {
    if (auto it = obj.find(plain); it != obj.end()) {
        if (!it->is_string()) throw std::runtime_error(fmt::format("\"{}\" is not a string", plain));
        return it->get<std::string>();
    }
    if (auto it = obj.find(hex); it != obj.end()) {
        if (!it->is_string()) throw std::runtime_error(fmt::format("\"{}\" is not a string", hex));
        return common::HexDecode(it->get<std::string>());
    }
    throw std::runtime_error(fmt::format("entry without \"{}\"", plain));
}

// The map iterates in key order, so equal entries give equal bytes. Checksum and length cover the
// body only: an empty map gives the 14-byte body {"entries":[]}, and the header line ends in 14.
std::string Serialize(const std::map<std::string, Value>& entries) {
    Json list = Json::array();
    for (const auto& [key, value] : entries) {
        Json e = Json::object();
        PutText(e, "k", "kx", key);
        if (auto* i = std::get_if<int>(&value)) {
            e["t"] = "int";
            e["v"] = *i;
        } else if (auto* f = std::get_if<float>(&value)) {
            e["t"] = "float";
            // JSON has no literal for NaN or infinity, so these go out as strings that Parse maps
            // back. Finite floats widen to double without loss, and narrowing on load gives the
            // same float.
            if (std::isnan(*f)) e["v"] = "nan";
            else if (std::isinf(*f)) e["v"] = *f > 0 ? "inf" : "-inf";
            else e["v"] = static_cast<double>(*f);
        } else {
            e["t"] = "string";
            PutText(e, "v", "vx", std::get<std::string>(value));
        }
        list.push_back(std::move(e));
    }
    Json body = Json::object();
    body["entries"] = std::move(list);
    std::string text = body.dump();
    return fmt::format("{} {} {:08x} {}\n", kMagic, kVersion, Crc32(text), text.size()) + text;
}

// Throws std::runtime_error naming what is wrong.
std::map<std::string, Value> Parse(const std::string& data) {
    auto eol = data.find('\n');
    if (eol == std::string::npos) throw std::runtime_error("no header line");
    std::string header = data.substr(0, eol);
    std::string body = data.substr(eol + 1);
    char magic[16] = {};
    int version = 0;
    unsigned crc = 0;
    unsigned long long length = 0;
    int consumed = 0;
    // %n stores the number of characters read but does not add to the result, hence 4 and not 5.
    // Comparing it with the header size rejects trailing text, even a carriage return before the
    // newline. The %15s width leaves room for the terminator in magic.
    if (std::sscanf(header.c_str(), "%15s %d %8x %llu%n", magic, &version, &crc, &length, &consumed) != 4 ||
        std::string(magic) != kMagic || static_cast<std::size_t>(consumed) != header.size())
        throw std::runtime_error("bad header line");
    if (version != kVersion) throw std::runtime_error(fmt::format("unsupported version {}", version));
    // Checked before the checksum, so a truncated file is reported by its sizes and not as a mere
    // mismatch.
    if (length != body.size())
        throw std::runtime_error(fmt::format("body is {} bytes, header says {}", body.size(), length));
    if (Crc32(body) != crc) throw std::runtime_error("checksum mismatch");

    Json doc;
    try {
        doc = common::ParseJson<Json>(body);
    } catch (const Json::parse_error& e) {
        throw std::runtime_error(std::string("invalid JSON: ") + e.what());
    }
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array())
        throw std::runtime_error("no \"entries\" list");
    // Filled locally, so a throw halfway leaves the caller's map untouched. A key listed twice
    // keeps its last value and type.
    std::map<std::string, Value> out;
    for (const auto& e : doc["entries"]) {
        if (!e.is_object()) throw std::runtime_error("entry is not an object");
        std::string key = GetText(e, "k", "kx");
        auto t = e.find("t");
        if (t == e.end() || !t->is_string()) throw std::runtime_error("entry without type");
        const std::string type = t->get<std::string>();
        if (type == "string") {
            out[key] = GetText(e, "v", "vx");
            continue;
        }
        auto v = e.find("v");
        if (v == e.end()) throw std::runtime_error(fmt::format("entry \"{}\" without value", key));
        if (type == "int") {
            if (!v->is_number_integer()) throw std::runtime_error(fmt::format("entry \"{}\" is not an integer", key));
            // The parser holds non-negative integers as unsigned, and they are compared that way
            // because a value above the int64 range could turn negative if read as signed. So
            // 3000000000 fails against 2147483647, while -2147483648 passes the signed branch.
            bool fits = v->is_number_unsigned()
                            ? v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                            : v->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                  v->get<std::int64_t>() <= std::numeric_limits<int>::max();
            if (!fits) throw std::runtime_error(fmt::format("entry \"{}\" is out of range", key));
            out[key] = static_cast<int>(v->get<std::int64_t>());
        } else if (type == "float") {
            if (v->is_string()) {
                const auto s = v->get<std::string>();
                if (s == "nan") out[key] = std::numeric_limits<float>::quiet_NaN();
                else if (s == "inf") out[key] = std::numeric_limits<float>::infinity();
                else if (s == "-inf") out[key] = -std::numeric_limits<float>::infinity();
                else throw std::runtime_error(fmt::format("entry \"{}\" is not a float", key));
            } else if (v->is_number()) {
                double d = v->get<double>();
                // Tested as a double before narrowing, since converting a value outside the range
                // of float is undefined behaviour: 1e39 is refused here.
                if (std::abs(d) > std::numeric_limits<float>::max())
                    throw std::runtime_error(fmt::format("entry \"{}\" is out of range", key));
                out[key] = static_cast<float>(d);
            } else {
                throw std::runtime_error(fmt::format("entry \"{}\" is not a float", key));
            }
        } else {
            throw std::runtime_error(fmt::format("entry \"{}\" has unknown type \"{}\"", key, type));
        }
    }
    return out;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// rename replaces an existing target, so a free name is sought to keep earlier corrupt copies. If
// the stamped name is taken, the loop tries it with -2, then -3, and so on.
std::string CorruptName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    for (int i = 2; Exists(name); ++i) name = base + "-" + std::to_string(i);
    return name;
}

// Loads the store when not yet loaded. Lines for the engine log go to `errors` (written after unlocking).
void EnsureLoaded(Store& s, std::vector<std::string>& errors) {
    if (s.loaded) return;
    // Set before the read, so a failed load is not retried on each access; only Reload clears it.
    s.loaded = true;
    s.dirty = false;
    s.keepOffDisk = false;
    s.entries.clear();
    s.path = (fs::path(App::PersistentDataPath()) / Preferences::kFileName).string();
    common::RemoveStaleTempFiles(s.path);
    std::string reason;
    try {
        auto data = common::ReadFileIfExists(s.path);
        if (!data) return;
        s.entries = Parse(*data);
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    s.entries.clear();
    std::string aside = CorruptName(s.path);
    if (::rename(s.path.c_str(), aside.c_str()) == 0) {
        errors.push_back(fmt::format("Preferences: the store {} is corrupt ({}); it was kept as {} and the "
                                     "preferences start empty",
                                     s.path, reason, aside));
    } else {
        // Copied at once, since the allocations and formatting below may change errno.
        int err = errno;
        // From here Save refuses to write changes until a Reload makes the next access load again,
        // which resets the flag.
        s.keepOffDisk = true;
        errors.push_back(fmt::format("Preferences: the store {} is corrupt ({}) and could not be moved aside ({}); "
                                     "the preferences start empty and will not be saved over it",
                                     s.path, reason, std::strerror(err)));
    }
}

// Holds the lock for the length of one operation. The mutex is not recursive, so code that holds
// an Access must not call another Preferences function. store_ must stay declared before lock_,
// because members initialize in that order.
class Access {
public:
    Access() : store_(S()), lock_(store_.mutex) { EnsureLoaded(store_, errors_); }
    ~Access() {
        // Log subscribers run on this thread and may use preferences themselves; with the mutex
        // still held, such a call would deadlock.
        lock_.unlock();
        for (const auto& e : errors_) Log::Error(e);
    }
    Store* operator->() { return &store_; }
    std::vector<std::string>& Errors() { return errors_; }

private:
    Store& store_;
    std::unique_lock<std::mutex> lock_;
    std::vector<std::string> errors_;
};

// Floats are compared by their bits, not with ==. A NaN thus matches the same NaN, so setting it
// again is no change, while 0.0 and -0.0 differ and the new sign is kept. An int 1 and a float 1
// differ by index.
bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto* fa = std::get_if<float>(&a)) {
        float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

void Put(const std::string& key, Value value) {
    Access a;
    auto it = a->entries.find(key);
    if (it != a->entries.end() && SameValue(it->second, value)) return;
    a->entries[key] = std::move(value);
    a->dirty = true;
}

// Returns a copy made while the lock is held. No conversion takes place: an int 3 read as a float
// gives the fallback.
template <class T>
T GetAs(const std::string& key, T fallback) {
    Access a;
    auto it = a->entries.find(key);
    if (it == a->entries.end()) return fallback;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return fallback;
}

}  // namespace

const char* ToString(Preferences::Type type) {
    switch (type) {
        case Preferences::Type::Int: return "int";
        case Preferences::Type::Float: return "float";
        case Preferences::Type::String: return "string";
    }
    return "int";
}

int Preferences::GetInt(const std::string& key, int defaultValue) { return GetAs<int>(key, defaultValue); }
float Preferences::GetFloat(const std::string& key, float defaultValue) { return GetAs<float>(key, defaultValue); }
std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
    return GetAs<std::string>(key, defaultValue);
}

void Preferences::SetInt(const std::string& key, int value) { Put(key, value); }
void Preferences::SetFloat(const std::string& key, float value) { Put(key, value); }
void Preferences::SetString(const std::string& key, const std::string& value) { Put(key, value); }

bool Preferences::HasKey(const std::string& key) {
    Access a;
    return a->entries.count(key) != 0;
}

std::optional<Preferences::Type> Preferences::TypeOf(const std::string& key) {
    Access a;
    auto it = a->entries.find(key);
    if (it == a->entries.end()) return std::nullopt;
    // Relies on Type listing its values in the order of the Value alternatives: int 0, float 1,
    // string 2. Reordering either one breaks this cast.
    return static_cast<Type>(it->second.index());
}

std::vector<std::string> Preferences::Keys() {
    Access a;
    std::vector<std::string> keys;
    for (const auto& [k, v] : a->entries) keys.push_back(k);
    return keys;
}

void Preferences::DeleteKey(const std::string& key) {
    Access a;
    if (a->entries.erase(key)) a->dirty = true;
}

void Preferences::DeleteAll() {
    Access a;
    // Tested before the clear, which would hide whether there was anything to delete.
    if (!a->entries.empty()) a->dirty = true;
    a->entries.clear();
}

bool Preferences::Save() {
    Access a;
    if (!a->dirty) return true;
    if (a->keepOffDisk) {
        a.Errors().push_back(fmt::format("Preferences: not saved: the corrupt store {} could not be moved aside",
                                         a->path));
        return false;
    }
    try {
        common::WriteFileAtomic(a->path, Serialize(a->entries), {.mode = 0600, .createFolder = true});
    } catch (const std::exception& e) {
        a.Errors().push_back(fmt::format("Preferences: saving {} failed: {}", a->path, e.what()));
        return false;
    }
    // Reached only after a successful write; on failure dirty stays set and the next Save tries
    // again.
    a->dirty = false;
    return true;
}

// Takes the mutex directly, since an Access would first load the store that is about to be
// dropped.
void Preferences::Reload() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.dirty = false;
    s.entries.clear();
}

// The path is fixed at load time, so a changed data folder shows here only after a Reload.
std::string Preferences::StorePath() {
    Access a;
    return a->path;
}

}  // namespace engine
