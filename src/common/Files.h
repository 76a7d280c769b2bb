#pragma once
// Whole-file reads, chunked reads and atomic replacement of files. Failures throw IoError
// ("cannot read '<path>': <reason>").
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.h"

namespace common {

// Whole file as bytes; nullopt when it (or a folder on its path) does not exist.
std::optional<std::string> ReadFileIfExists(const std::string& path);
// As ReadFileIfExists; a missing file is an IoError "cannot read '<path>': no such file".
std::string ReadWholeFile(const std::string& path);

// Reads an open file descriptor to its end (or limit bytes when limit >= 0) in chunks of chunkSize,
// handing each to fn; closes fd, also when fn throws. Returns the bytes read. A read error throws
// IoError naming path.
std::int64_t ReadChunks(int fd, const std::string& path, std::size_t chunkSize, std::int64_t limit,
                        const std::function<void(const char*, std::size_t)>& fn);

struct AtomicWriteOptions {
    mode_t mode = 0644;
    // Create the target's folder (and its parents) when missing.
    bool createFolder = false;
};

// Replaces path with bytes so that a reader, or the file after a crash, holds either the old or the new
// content whole: writes a temp file "<path>.tmp-<pid>-<n>" beside it, fsyncs it, renames it over path and
// fsyncs the folder. On failure the temp file is removed and the old file is left as it was.
void WriteFileAtomic(const std::string& path, std::string_view bytes, AtomicWriteOptions options = {});

// Removes temp files of WriteFileAtomic for path that were left by processes no longer running.
void RemoveStaleTempFiles(const std::string& path);

// dir + "/" + name; name alone when dir is empty.
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace common
