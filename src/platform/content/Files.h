#pragma once
// The file helpers of common/Files.h for the content system: their failures are ContentErrors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Files.h"
#include "platform/content/Errors.h"

namespace platform::content {

using common::JoinPath;

// Whole file as bytes; nullopt when it does not exist; throws ContentError when it cannot be read.
std::optional<std::string> ReadFileIfExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// common::WriteFileAtomic (unique temp file, fsync of file and folder, rename); ContentError on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Runs fn; an IoError it throws becomes a ContentError with the same message.
template <class Fn>
decltype(auto) AsContentError(Fn&& fn) {
    try {
        return fn();
    } catch (const common::IoError& e) {
        throw ContentError(e.what());
    }
}

}  // namespace platform::content
