#pragma once
// Small file helpers for the content system.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::content {

// Whole file as bytes; nullopt when it does not exist; throws ContentError when it cannot be read.
std::optional<std::string> ReadFileIfExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Reads an open file descriptor to its end (or limit bytes when limit >= 0) in chunks of chunkSize,
// handing each to fn; closes fd. Returns the bytes read. Throws ContentError naming path on a read error.
std::int64_t ReadChunks(int fd, const std::string& path, std::size_t chunkSize, std::int64_t limit,
                        const std::function<void(const char*, std::size_t)>& fn);
// Writes to a temp file beside the target, fsyncs it and renames it over the target.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace platform::content
