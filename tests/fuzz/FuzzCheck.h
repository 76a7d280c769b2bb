#pragma once
// Shared by the fuzz targets: a broken property aborts with a line saying which.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzcheck {

// The input as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// A folder of this process under LANTERN_FUZZ_SCRATCH (default: the temp folder), emptied before each
// input and removed at a normal exit.
inline const std::filesystem::path& Scratch() {
    struct Folder {
        std::filesystem::path path =
            (std::getenv("LANTERN_FUZZ_SCRATCH") ? std::filesystem::path(std::getenv("LANTERN_FUZZ_SCRATCH"))
                                                 : std::filesystem::temp_directory_path()) /
            ("lantern-fuzz-" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline std::filesystem::path FreshScratch() {
    std::filesystem::remove_all(Scratch());
    std::filesystem::create_directories(Scratch());
    return Scratch();
}

}  // namespace fuzzcheck
