/*
 * Turns log events into text records and reads such text back from plain files, folders and zip
 * archives. BuildLogRecord and ParseLogRecords are the two halves of one format, so a change to
 * the lines written must be matched in IsCaptureTime, IsTypeLine and the splitting. Reading runs
 * from ReadLogSources through ReadFileBytes or ReadZip to DecodeLogBytes; ParseLogRecords is a
 * separate step that expects text already decoded. No state is kept between calls.
 */
#include "foundation/LogRecords.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "foundation/FDataSaver.h"
#include "common/Error.h"
#include "common/Files.h"

namespace fs = std::filesystem;

namespace foundation {
namespace {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // localtime_r fills the caller's struct instead of a shared static one, so threads formatting
    // times at once do not overwrite each other's result.
    localtime_r(&t, &tm);
    return tm;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "dddd-dd-ddTdd:dd:dd+dd:dd"
bool IsCaptureTime(std::string_view s) {
    // In the shape "0" stands for any digit and "+" for either sign; other characters must match
    // exactly. Ranges are not checked, so month 99 passes.
    static constexpr std::string_view shape = "0000-00-00T00:00:00+00:00";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (shape[i] == '0') {
            if (!IsDigit(s[i])) return false;
        } else if (shape[i] == '+') {
            if (s[i] != '+' && s[i] != '-') return false;
        } else if (s[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// A type name that BuildLogRecord writes must be listed here; otherwise its records are taken as
// more text of the record before.
bool IsTypeLine(std::string_view s) {
    return s == "FError" || s == "FAssert" || s == "FWarning" || s == "FLog" || s == "FException";
}

std::string ReadFileBytes(const fs::path& path) {
    try {
        return common::ReadWholeFile(path.string());
    } catch (const common::IoError& e) {
        throw InvalidDataError(e.what());
    }
}

bool IsZip(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0; }

std::vector<LogSource> ReadZip(const std::string& path, const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from bytes in place, so bytes must
    // outlive the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (src == nullptr) throw InvalidDataError("cannot read " + path + ": " + zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::string why = zip_error_strerror(&error);
        // The archive takes over the source only when opening succeeds, so here it must be freed
        // by hand.
        zip_source_free(src);
        zip_error_fini(&error);
        throw InvalidDataError("cannot read archive " + path + ": " + why);
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, zip_discard);
    std::vector<LogSource> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name == nullptr) continue;
        std::string entry(name);
        // The length test comes first because size() - 4 would wrap around for a shorter name.
        // Folder entries end in "/" and drop out here too.
        if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".txt") != 0) continue;
        const auto tooLarge = [&] {
            return InvalidDataError(fmt::format("entry {} of {} is larger than {} bytes, the most a log file holds",
                                                entry, path, kMaxLogSourceBytes));
        };
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > kMaxLogSourceBytes)
            throw tooLarge();
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) throw InvalidDataError("cannot open entry " + entry + ": " + zip_strerror(archive));
        std::string data;
        char buffer[16384];
        zip_int64_t n;
        // The stated size may be wrong: the bytes read are bounded as well.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0 && data.size() <= kMaxLogSourceBytes)
            data.append(buffer, static_cast<std::size_t>(n));
        const bool failed = n < 0;
        // The message belongs to the open entry, so it is copied before zip_fclose releases it.
        std::string why = failed ? zip_file_strerror(file) : "";
        zip_fclose(file);
        if (failed) throw InvalidDataError("cannot read entry " + entry + ": " + why);
        // The loop may overshoot the limit by up to one buffer, which tells an entry of exactly
        // 67108864 bytes (accepted) from a longer one.
        if (data.size() > kMaxLogSourceBytes) throw tooLarge();
        out.push_back({path + ":" + entry, DecodeLogBytes(data)});
    }
    std::sort(out.begin(), out.end(), [](const LogSource& a, const LogSource& b) { return a.Name < b.Name; });
    return out;
}

}  // namespace

std::string FormatCaptureTime(std::chrono::system_clock::time_point when) {
    const std::tm tm = LocalTime(when);
    const long offset = tm.tm_gmtoff;
    // The sign is split off so that hours and minutes both come out positive: an offset of -12600
    // gives 12600 / 3600 = 3 and 1800 / 60 = 30, printed as "-03:30".
    const long abs = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', abs / 3600, (abs % 3600) / 60);
}

std::string FormatFileTime(std::chrono::system_clock::time_point when) {
    const std::tm tm = LocalTime(when);
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

std::string BuildLogRecord(std::string_view time, engine::LogType type, std::string_view condition,
                           std::string_view stackTrace) {
    const char* typeName = engine::ToString(type);
    std::string record;
    // 16 covers the fixed part: four line breaks, the "F" and the longest type name, "Exception",
    // make 14.
    record.reserve(time.size() + condition.size() + stackTrace.size() + 16);
    record.append(time).append("\nF").append(typeName).append("\n");
    record.append(condition).append("\n").append(stackTrace).append("\n");
    return record;
}

std::vector<LogRecord> ParseLogRecords(std::string_view text) {
    // Line starts that open a record.
    std::vector<std::size_t> starts;
    // First pass: find where records start. Both heading lines must end in a line break, so a
    // heading cut off at the end of the text opens no record.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) break;
        if (IsCaptureTime(text.substr(pos, eol - pos))) {
            const std::size_t eol2 = text.find('\n', eol + 1);
            if (eol2 != std::string_view::npos && IsTypeLine(text.substr(eol + 1, eol2 - eol - 1))) {
                starts.push_back(pos);
                pos = eol2 + 1;
                continue;
            }
        }
        // Only one line is skipped, so the line after a lone capture time is itself tried as the
        // start of a record.
        pos = eol + 1;
    }
    std::vector<LogRecord> records;
    if (starts.empty() || starts.front() != 0) {
        const std::size_t end = starts.empty() ? text.size() : starts.front();
        if (end > 0) records.push_back({"", "", std::string(text.substr(0, end)), ""});
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t begin = starts[k];
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        // Both searches succeed because the first pass accepted a start only with two complete
        // lines.
        const std::size_t eol = text.find('\n', begin);
        const std::size_t eol2 = text.find('\n', eol + 1);
        LogRecord record;
        record.Time = std::string(text.substr(begin, eol - begin));
        // The 2 skips the line break and the "F": with the time in 0 to 24, eol is 25, and for
        // "FLog" eol2 is 30, so 3 characters from 27 give "Log".
        record.Type = std::string(text.substr(eol + 2, eol2 - eol - 2));
        std::string_view body = text.substr(eol2 + 1, end - eol2 - 1);
        // Drops the one line break that ends a record. Message "hi" without a stack trace is
        // stored as "hi\n\n"; what remains, "hi\n", splits at its last break into "hi" and "".
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        const std::size_t frames = body.find("\n   at ");
        const std::size_t split = frames != std::string_view::npos ? frames : body.rfind('\n');
        if (split == std::string_view::npos) {
            record.Message = std::string(body);
        } else {
            record.Message = std::string(body.substr(0, split));
            record.StackTrace = std::string(body.substr(split + 1));
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string DecodeLogBytes(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    return FDataSaver::Decode(bytes);
}

std::vector<LogSource> ReadLogSources(const std::string& path) {
    const fs::path p(path);
    if (!fs::exists(p)) throw InvalidDataError("no such file or folder: " + path);
    if (fs::is_directory(p)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(p)) {
            if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
        }
        // Directory iteration has no defined order, so sorting is what makes the result
        // repeatable.
        std::sort(files.begin(), files.end());
        std::vector<LogSource> out;
        for (const auto& file : files) out.push_back({file.string(), DecodeLogBytes(ReadFileBytes(file))});
        return out;
    }
    const std::string bytes = ReadFileBytes(p);
    if (IsZip(bytes)) return ReadZip(path, bytes);
    return {{path, DecodeLogBytes(bytes)}};
}

}  // namespace foundation
