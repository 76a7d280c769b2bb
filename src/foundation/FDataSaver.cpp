/*
 * Keeps files below one process-wide root folder: scrambled log text appended under flogs, and
 * plain ASCII data files rewritten under data. Log lines go from saveLogData through EncodeForFile
 * to AppendAllBytes; data text goes through ToAscii to WriteDataFile and comes back through
 * ReadDataFile. Init must set the root before a path can be built. Bad names and a missing root
 * throw, while failed appends, writes and reads of these files end as logged warnings.
 */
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

#include "common/Error.h"
#include "common/Files.h"
#include "common/SafeName.h"
#include "common/Utf.h"

namespace fs = std::filesystem;

namespace {

// The root folder; read by logging threads while the main thread may set it.
std::mutex g_rootMutex;
std::string g_root;

// Returns a copy, so callers build paths without holding the lock.
std::string Root() {
    std::lock_guard lock(g_rootMutex);
    return g_root;
}

std::u16string Shift(std::string_view text, char16_t delta) {
    std::u16string units;
    units.reserve(text.size());
    // Plain ASCII is by far the common case: shift bytes directly.
    std::size_t i = 0;
    // Stops at the first non-ASCII byte, which starts a sequence in valid UTF-8, so the decoder
    // below can take over from there.
    for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i) {
        // The cast wraps modulo 2^16: with delta 7 'A' (65) becomes 'H' (72), and with 0xFFF9 the
        // sum 0x10041 is cut back to 0x41, 'A'.
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) + delta));
    }
    if (i < text.size()) {
        // Three-byte forms of surrogates are read as the surrogate unit, so texts returned by Encode decode
        // back exactly.
        foundation::text::ForEachUtf16Unit(
            text.substr(i), [&](char16_t u) { units.push_back(static_cast<char16_t>(u + delta)); },
            foundation::text::SurrogateForms::Units);
    }
    return units;
}

bool IsPlainFileName(const std::string& name) { return common::IsSafeName(name, {.portableOnly = false}); }

std::string RootOrThrow() {
    std::string root = Root();
    // An empty root would make the paths relative to the working directory.
    if (root.empty()) {
        throw foundation::InvalidOperationError("FDataSaver has no root folder: call FDataSaver.Init or start the log saver first");
    }
    return root;
}

// Logs and answers false when the file's folder or the file is missing. A folder or file that cannot
// even be looked at (a name too long, a link loop) counts as missing.
bool DataFileExists(const fs::path& file) {
    std::error_code ec;
    // The error_code overloads answer false on trouble instead of throwing.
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
    // Shifting can break up surrogates: U+D7F9 becomes the lone unit 0xD800. Keep preserves it so
    // that Decode can restore the text.
    return foundation::text::FromUtf16(Shift(str, kScrambleShift), foundation::text::LoneSurrogates::Keep);
}

std::string FDataSaver::Decode(std::string_view str) {
    // Adding 0x10000 - 7 in 16 bits is the same as subtracting 7.
    return foundation::text::FromUtf16(Shift(str, static_cast<char16_t>(0x10000 - kScrambleShift)),
                                      foundation::text::LoneSurrogates::Keep);
}

std::string FDataSaver::EncodeForFile(std::string_view str) {
    return foundation::text::FromUtf16(Shift(str, kScrambleShift), foundation::text::LoneSurrogates::Replace);
}

void FDataSaver::AppendAllBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_APPEND puts each write at the current end of the file, whatever else has been added since
    // the open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    // Close is checked too, since some file systems report a failed write only here.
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
    // No separator is added, so each line must bring its own newline. The newlines are scrambled
    // as well: 10 becomes 17.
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
    // Refusing anything but a plain name keeps the path inside the data folder.
    if (!IsPlainFileName(dataFileName)) {
        throw foundation::InvalidDataError("Invalid data file name \"" + dataFileName +
                                           "\": a plain file name without folders is expected");
    }
    return (fs::path(RootOrThrow()) / "data" / (dataFileName + ".txt")).string();
}

std::string FDataSaver::DisplayPath(std::string path) {
    // For messages only; the result is not a path to open on a POSIX system.
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string FDataSaver::ToAscii(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Counts UTF-16 units, not bytes: "é" gives one '?', a character beyond U+FFFF gives two.
    foundation::text::ForEachUtf16Unit(
        utf8, [&](char16_t u) { out.push_back(u < 0x80 ? static_cast<char>(u) : '?'); },
        foundation::text::SurrogateForms::Units);
    return out;
}

void FDataSaver::WriteDataFile(const std::string& path, const std::string& asciiText) {
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder)) fs::create_directories(folder);
    try {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
        out.write(asciiText.data(), static_cast<std::streamsize>(asciiText.size()));
        // Closed explicitly so that a failed flush shows in the stream state tested next; the
        // destructor would hide it.
        out.close();
        // The stream may fail without setting errno, so EIO stands in for zero.
        if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + path);
        FDebug::Log("Saved Data to: " + DisplayPath(path));
    } catch (const std::exception& e) {
        FDebug::LogWarning("Failed To PlayerInfo Data to: " + DisplayPath(path));
        FDebug::LogWarning(std::string("Error: ") + e.what());
    }
}

// Fills asciiText only on success; on false it is left as it was.
bool FDataSaver::ReadDataFile(const std::string& path, std::string& asciiText) {
    const fs::path file(path);
    if (!DataFileExists(file)) return false;
    std::string bytes;
    try {
        bytes = common::ReadWholeFile(path);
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

// False covers both a missing file and a failed removal; a bad name or missing root throws from
// DataPath.
bool FDataSaver::deleteData(const std::string& dataFileName) {
    const std::string path = DataPath(dataFileName);
    const fs::path file(path);
    if (!DataFileExists(file)) return false;
    try {
        // Without this test fs::remove would delete an empty folder of that name.
        if (fs::is_directory(file)) throw std::system_error(EISDIR, std::generic_category(), "cannot delete " + path);
        fs::remove(file);
        FDebug::Log("Data deleted from: " + DisplayPath(path));
        return true;
    } catch (const std::exception& e) {
        FDebug::LogWarning(std::string("Failed To Delete Data: ") + e.what());
        return false;
    }
}
