#pragma once
// The log record format of the log files, and reading log files back (plain, folders, "flogs_n.zip").
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace foundation {

// "yyyy-MM-ddTHH:mm:ss+hh:mm" in local time.
std::string FormatCaptureTime(std::chrono::system_clock::time_point when);
// "yyyy-MM-dd_HH-mm-ss" in local time.
std::string FormatFileTime(std::chrono::system_clock::time_point when);

// time + "\nF" + type + "\n" + message + "\n" + stack trace + "\n".
std::string BuildLogRecord(std::string_view time, engine::LogType type, std::string_view condition,
                           std::string_view stackTrace);

struct LogRecord {
    std::string Time;
    std::string Type;        // "Error", "Assert", "Warning", "Log" or "Exception"
    std::string Message;
    std::string StackTrace;  // empty for most lines
};

// Splits decoded log text into records. A record starts at a line holding a capture time that is
// followed by a line "F" + type name. Message and stack trace are told apart by the stack-frame prefix
// "   at " when the record has frames, else the stack trace is the record's last line (usually empty).
// Text before the first record (a torn start) is returned as one record of type "".
std::vector<LogRecord> ParseLogRecords(std::string_view decoded);

// Decodes the bytes of a log file or of an archived copy (a leading UTF-8 BOM is dropped).
std::string DecodeLogBytes(std::string_view bytes);

struct LogSource {
    std::string Name;  // file path, or archive path + ":" + entry name
    std::string Text;  // decoded
};

// Largest archive entry ReadLogSources decodes (64 MiB); a log file of the app stays far below it.
inline constexpr std::uint64_t kMaxLogSourceBytes = std::uint64_t{64} << 20;

// Reads a log file, every ".txt" file of a folder (by name, so by start time), or every ".txt" entry
// of a zip archive; an entry larger than kMaxLogSourceBytes is refused. Throws foundation::InvalidDataError
// or std::filesystem errors with clear messages.
std::vector<LogSource> ReadLogSources(const std::string& path);

}  // namespace foundation
