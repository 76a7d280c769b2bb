#pragma once
// The list of bundles packaged with the app (LocalResCatalog.json): primary key -> path below the content
// runtime path.
//
//   {"Entries": [{"PrimaryKey": "GameCode_0123456789abcdef.bundle", "RuntimePath": "GameCode_0123456789abcdef.bundle"}]}
//
// The lookup table is built by the first TryGetValue and then kept: an entry added after it is not found.
// A duplicate or missing primary key makes every lookup fail (InvalidOperationError, ArgumentMissingError)
// until the entries are mended. Main thread only (the lazy build is not guarded).
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LocalResCatalog {
public:
    struct BundleEntry {
        std::optional<std::string> PrimaryKey;
        std::optional<std::string> RuntimePath;
    };

    std::vector<BundleEntry> Entries;

    // Reads the file's text. An absent or null "Entries" is an empty list; other keys are ignored. Throws
    // common::InvalidDataError for text that is not JSON or not an object of this shape.
    static LocalResCatalog FromJson(const std::string& text);

    bool TryGetValue(const std::string& primaryKey, BundleEntry& entry);
    // Appends; checks nothing and leaves a built lookup table as it is.
    void AddBundleEntry(std::string primaryKey, std::string runtimePath);

private:
    std::optional<std::unordered_map<std::string, BundleEntry>> m_EntryDict;
};
