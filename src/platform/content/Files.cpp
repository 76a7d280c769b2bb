#include "platform/content/Files.h"

namespace platform::content {

std::optional<std::string> ReadFileIfExists(const std::string& path) {
    return AsContentError([&] { return common::ReadFileIfExists(path); });
}

std::string ReadWholeFile(const std::string& path) {
    return AsContentError([&] { return common::ReadWholeFile(path); });
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    AsContentError([&] {
        // Temp names are unique per write: sweep those that writers which died left behind.
        common::RemoveStaleTempFiles(path);
        common::WriteFileAtomic(path, bytes);
    });
}

}  // namespace platform::content
