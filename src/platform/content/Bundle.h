#pragma once
// Bundles are zip archives whose entry names are content keys.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::content {

class BundleReader {
public:
    // Opens the archive; throws ContentError naming the file when it is no readable zip.
    explicit BundleReader(const std::string& path);
    ~BundleReader();
    BundleReader(const BundleReader&) = delete;
    BundleReader& operator=(const BundleReader&) = delete;

    bool Has(const std::string& key) const;
    // The entry's bytes; throws ContentError when it is missing or cannot be read.
    std::vector<std::uint8_t> Read(const std::string& key) const;
    std::vector<std::string> Keys() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

class BundleWriter {
public:
    // Entries are written in the order added, with a fixed time stamp, so equal input gives equal bytes.
    explicit BundleWriter(std::string path, bool compress = true);
    void AddFile(const std::string& key, const std::string& sourcePath);
    void AddBytes(const std::string& key, std::string bytes);
    // Writes the archive (replacing any file at path); throws ContentError on failure.
    void Write();

private:
    struct Entry {
        std::string key;
        std::string sourcePath;
        std::string bytes;
        bool fromFile;
    };
    std::string path_;
    bool compress_;
    std::vector<Entry> entries_;
};

// A file's name without folder and last extension: "Res/Main.dll.bytes" -> "Main.dll".
std::string AssetNameOf(const std::string& key);

}  // namespace platform::content
