#pragma once
// ZipWrapper: packs files and folders into one zip archive (deflate level 6, optional traditional
// PKWARE encryption) and unpacks an archive into a folder, refusing entries that would land outside it.
// Lines go to the engine log. Every operation runs wholly on the caller's thread.
#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"

// One entry of an archive, as the callbacks see it.
struct ZipEntry {
    std::string Name;          // "/"-separated, relative; folders end in "/"
    std::time_t Time = 0;      // modification time
    std::uint64_t Size = 0;    // uncompressed size; 0 for folders
    bool IsDirectory = false;
};

class ZipWrapper : public engine::Component {
public:
    class ZipCallback {
    public:
        virtual ~ZipCallback() = default;
        // False skips the entry (a folder with everything in it).
        virtual bool OnPreZip(ZipEntry& _entry) { return (void)_entry, true; }
        // After an entry was written completely (a folder: after its contents).
        virtual void OnPostZip(ZipEntry& _entry) { (void)_entry; }
        virtual void OnFinished(bool _result) { (void)_result; }

    protected:
        ZipCallback() = default;
    };

    class UnzipCallback {
    public:
        virtual ~UnzipCallback() = default;
        // False skips the entry.
        virtual bool OnPreUnzip(ZipEntry& _entry) { return (void)_entry, true; }
        // After a file entry's data was written, before the file is closed.
        virtual void OnPostUnzip(ZipEntry& _entry) { (void)_entry; }
        virtual void OnFinished(bool _result) { (void)_result; }

    protected:
        UnzipCallback() = default;
    };

    // Packs the listed files and folders (each named by its last path component) into a new archive
    // at _outputPathName. False when an item is neither folder nor file or a listed item fails.
    // Failing to create the output file throws.
    static bool Zip(const std::vector<std::string>& _fileOrDirectoryArray, const std::string& _outputPathName,
                    const std::string& _password = "", ZipCallback* _zipCallback = nullptr);

    // Unpacks the archive file; every error becomes a logged error line and false.
    static bool UnzipFile(const std::string& _filePathName, const std::string& _outputPath,
                          const std::string& _password = "", UnzipCallback* _unzipCallback = nullptr);
    // Unpacks the archive held in memory. An archive that cannot be read at all throws.
    static bool UnzipFile(const std::vector<std::uint8_t>& _fileBytes, const std::string& _outputPath,
                          const std::string& _password = "", UnzipCallback* _unzipCallback = nullptr);
    // Unpacks the archive read from the stream, which the run owns and closes. An archive that cannot be
    // read at all throws (foundation::InvalidDataError).
    static bool UnzipFile(std::unique_ptr<std::istream> _inputStream, const std::string& _outputPath,
                          const std::string& _password = "", UnzipCallback* _unzipCallback = nullptr);

    // True when joining the entry name to a folder stays inside that folder: not absolute, no drive,
    // no ".." segment that climbs above the folder ("/" and "\" both count as separators).
    static bool IsSafeEntryName(const std::string& name);
};
