#pragma once
// The key-value preference store: int, float and string entries that keep their type, in one file
// of the persistent-data folder. Every operation is thread-safe (one mutex).
//
// The store is read lazily on first access. Set/Delete change memory only; Save writes the whole store
// to a temp file, fsyncs it, renames it over the store and fsyncs the folder, so a crash at any moment
// leaves either the previous or the new store on disk. A store file that cannot be read back (bad
// header, checksum or JSON) is reported once on the engine log, moved aside to
// "<store>.corrupt-<time>" and the store starts empty.
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Preferences {
public:
    enum class Type { Int, Float, String };

    // Typed reads: a missing key, or a key that holds another type, gives the default.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");

    // A set replaces the entry and its type.
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);

    static bool HasKey(const std::string& key);
    static std::optional<Type> TypeOf(const std::string& key);
    static std::vector<std::string> Keys();
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes the store when it changed since the last load or save. False (and an error line on the
    // engine log) when the write failed; the entries then stay in memory, still unsaved.
    static bool Save();

    // Drops the entries in memory without saving; the next access reads the store again from
    // <App::PersistentDataPath()>/<FileName>.
    static void Reload();
    // The file in use (loads the store first).
    static std::string StorePath();
    static constexpr const char* kFileName = "preferences.dat";
};

const char* ToString(Preferences::Type type);

}  // namespace engine
