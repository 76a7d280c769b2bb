#pragma once
// Whole-file reads and writes for test set-ups, bytes of every value, and whether permission faults can be provoked.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders; replaces the file.
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// size bytes in which every byte value occurs (NUL, CR, LF, invalid UTF-8 included).
inline std::string PatternBytes(std::size_t size, unsigned seed = 7) {
    std::string s(size, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(i < 256 ? i : (x >> 24));
    }
    return s;
}

// Running as root makes permission-based failures impossible to provoke.
inline bool IsRoot() { return geteuid() == 0; }

}  // namespace testsupport
