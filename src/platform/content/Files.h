#pragma once
// Small file helpers for the content system.
#include <optional>
#include <string>
#include <string_view>

namespace platform::content {

// Whole file as bytes; nullopt when it does not exist; throws ContentError when it cannot be read.
std::optional<std::string> ReadFileIfExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Writes to a temp file beside the target, fsyncs it and renames it over the target.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace platform::content
