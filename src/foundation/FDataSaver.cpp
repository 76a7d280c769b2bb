#include "foundation/FDataSaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "foundation/errors.h"
#include "foundation/text/Utf16.h"

namespace fs = std::filesystem;

namespace {

// The root folder; read by logging threads while the main thread may set it.
std::mutex g_rootMutex;
std::string g_root;

std::string Root() {
    std::lock_guard lock(g_rootMutex);
    return g_root;
}

// Walks UTF-8 text as UTF-16 units. Three-byte forms of surrogates (ED A0..BF xx) are read as the
// surrogate unit itself, so texts returned by Encode decode back exactly; other invalid bytes are read
// as U+FFFD, one per byte.
template <class Fn>
void ForEachUnit(std::string_view s, Fn&& fn) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            fn(static_cast<char16_t>(b0));
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF;
        if (!ok) {
            fn(char16_t(0xFFFD));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            fn(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            fn(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            fn(static_cast<char16_t>(cp));
        }
        i += len;
    }
}

// Writes units as UTF-8; keepLoneSurrogates writes a lone surrogate as its three-byte form, otherwise
// as U+FFFD.
std::string UnitsToText(const std::u16string& units, bool keepLoneSurrogates) {
    std::string out;
    out.reserve(units.size() + units.size() / 4);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            foundation::text::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            foundation::text::AppendUtf8(out, keepLoneSurrogates ? u : 0xFFFD);
        } else {
            foundation::text::AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string Shift(std::string_view text, char16_t delta) {
    std::u16string units;
    units.reserve(text.size());
    // Plain ASCII is by far the common case: shift bytes directly.
    std::size_t i = 0;
    for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) + delta));
    }
    if (i < text.size()) {
        ForEachUnit(text.substr(i), [&](char16_t u) { units.push_back(static_cast<char16_t>(u + delta)); });
    }
    return units;
}

std::string ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot read " + path);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

std::string RootOrThrow() {
    std::string root = Root();
    if (root.empty()) {
        throw foundation::InvalidOperationError("FDataSaver has no root folder: call FDataSaver.Init or start the log saver first");
    }
    return root;
}

// Logs and answers false when the file's folder or the file is missing. A folder or file that cannot
// even be looked at (a name too long, a link loop) counts as missing.
bool DataFileExists(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec)) {
        FDebug::LogWarning("Directory does not exist");
        return false;
    }
    if (!fs::exists(file, ec)) {
        FDebug::Log("File does not exist");
        return false;
    }
    return true;
}

}  // namespace

void FDataSaver::Init(std::string persistentDataPath) {
    std::lock_guard lock(g_rootMutex);
    g_root = std::move(persistentDataPath);
}

std::string FDataSaver::RootFolder() {
    return Root();
}

std::string FDataSaver::Encode(std::string_view str) {
    return UnitsToText(Shift(str, kScrambleShift), true);
}

std::string FDataSaver::Decode(std::string_view str) {
    return UnitsToText(Shift(str, static_cast<char16_t>(0x10000 - kScrambleShift)), true);
}

std::string FDataSaver::EncodeForFile(std::string_view str) {
    return UnitsToText(Shift(str, kScrambleShift), false);
}

void FDataSaver::AppendAllBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot close " + path);
}

void FDataSaver::saveLogData(const std::vector<std::string>& dataToSave, const std::string& dataFileName) {
    if (!IsPlainFileName(dataFileName)) {
        throw foundation::InvalidDataError("Invalid log file name \"" + dataFileName + "\"");
    }
    const fs::path folder = fs::path(RootOrThrow()) / "flogs";
    const std::string path = (folder / (dataFileName + ".txt")).string();
    if (!fs::is_directory(folder)) fs::create_directories(folder);

    std::size_t total = 0;
    for (const auto& line : dataToSave) total += line.size();
    std::string joined;
    joined.reserve(total);
    for (const auto& line : dataToSave) joined += line;
    const std::string bytes = EncodeForFile(joined);
    try {
        AppendAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        FDebug::LogWarning("Failed To PlayerInfo Data to: " + DisplayPath(path));
        FDebug::LogWarning(std::string("Error: ") + e.what());
    }
}

std::string FDataSaver::DataPath(const std::string& dataFileName) {
    if (!IsPlainFileName(dataFileName)) {
        throw foundation::InvalidDataError("Invalid data file name \"" + dataFileName +
                                           "\": a plain file name without folders is expected");
    }
    return (fs::path(RootOrThrow()) / "data" / (dataFileName + ".txt")).string();
}

std::string FDataSaver::DisplayPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string FDataSaver::ToAscii(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    ForEachUnit(utf8, [&](char16_t u) { out.push_back(u < 0x80 ? static_cast<char>(u) : '?'); });
    return out;
}

void FDataSaver::WriteDataFile(const std::string& path, const std::string& asciiText) {
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder)) fs::create_directories(folder);
    try {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
        out.write(asciiText.data(), static_cast<std::streamsize>(asciiText.size()));
        out.close();
        if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + path);
        FDebug::Log("Saved Data to: " + DisplayPath(path));
    } catch (const std::exception& e) {
        FDebug::LogWarning("Failed To PlayerInfo Data to: " + DisplayPath(path));
        FDebug::LogWarning(std::string("Error: ") + e.what());
    }
}

bool FDataSaver::ReadDataFile(const std::string& path, std::string& asciiText) {
    const fs::path file(path);
    if (!DataFileExists(file)) return false;
    std::string bytes;
    try {
        bytes = ReadAll(path);
        FDebug::Log("Loaded Data from: " + DisplayPath(path));
    } catch (const std::exception& e) {
        FDebug::LogWarning("Failed To Load Data from: " + DisplayPath(path));
        FDebug::LogWarning(std::string("Error: ") + e.what());
        return false;
    }
    asciiText.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        asciiText[i] = static_cast<unsigned char>(bytes[i]) > 127 ? '?' : bytes[i];
    }
    return true;
}

bool FDataSaver::deleteData(const std::string& dataFileName) {
    const std::string path = DataPath(dataFileName);
    const fs::path file(path);
    if (!DataFileExists(file)) return false;
    try {
        if (fs::is_directory(file)) throw std::system_error(EISDIR, std::generic_category(), "cannot delete " + path);
        fs::remove(file);
        FDebug::Log("Data deleted from: " + DisplayPath(path));
        return true;
    } catch (const std::exception& e) {
        FDebug::LogWarning(std::string("Failed To Delete Data: ") + e.what());
        return false;
    }
}
