// lantern-logcat: prints the records of scrambled log files (one file, a folder of them, or the
// "flogs_n.zip" archive); --follow tails the newest log file as the app writes it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/CommandLine.h"
#include "engine/App.h"
#include "foundation/FDataSaver.h"
#include "foundation/LogRecords.h"

namespace fs = std::filesystem;

namespace {

// Polls or reads log text, decodes it, splits it into records and prints them. Without --follow,
// main gets already decoded sources, drops those that hold no record and prints the rest. With
// --follow, Follow loops until a signal sets g_stop, taking the bytes added since its last pass
// through CompletePrefix and FDataSaver::Decode into a text buffer, which it prints once the file
// falls quiet. Both paths end in Print, so --raw means the same in each.
volatile std::sig_atomic_t g_stop = 0;

void PrintRecord(const foundation::LogRecord& r) {
    // An empty Type marks text that is no record, as HasRecord also assumes. It goes out
    // unformatted, with a newline added only if it lacks one.
    if (r.Type.empty()) {
        std::cout << r.Message;
        if (!r.Message.empty() && r.Message.back() != '\n') std::cout << '\n';
        return;
    }
    std::cout << r.Time << " [" << r.Type << "] " << r.Message << '\n';
    if (!r.StackTrace.empty()) {
        std::size_t start = 0;
        // With <=, a trace that ends in a newline still yields a last, empty line: "a\n" has size
        // 2, so the second pass starts at 2, prints only the indent, and moves start to 3, which
        // ends the loop. "a\nb" gives just its two lines.
        while (start <= r.StackTrace.size()) {
            std::size_t end = r.StackTrace.find('\n', start);
            if (end == std::string::npos) end = r.StackTrace.size();
            std::cout << "    " << r.StackTrace.substr(start, end - start) << '\n';
            start = end + 1;
        }
    }
}

void Print(const std::string& text, bool raw) {
    if (raw) {
        std::cout << text;
    } else {
        for (const auto& r : foundation::ParseLogRecords(text)) PrintRecord(r);
    }
    // Flushed per call so that followed output shows up at once even when stdout is a pipe.
    std::cout.flush();
}

bool HasRecord(const std::string& text) {
    for (const auto& r : foundation::ParseLogRecords(text))
        if (!r.Type.empty()) return true;
    return false;
}

// The newest log file of a folder: names hold the start time, so the greatest name.
std::optional<fs::path> NewestLogFile(const fs::path& folder) {
    std::optional<fs::path> newest;
    std::error_code ec;
    // A folder that can't be opened sets ec and gives an empty iteration, so the result is nullopt
    // rather than an exception.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
        if (!newest || e.path().filename() > newest->filename()) newest = e.path();
    }
    return newest;
}

// Length of the longest prefix of bytes that ends on a whole UTF-8 sequence.
std::size_t CompletePrefix(const std::string& bytes) {
    std::size_t n = bytes.size();
    // Three steps back are enough. If the last three bytes are all continuation bytes, the lead
    // byte of a four-byte sequence sits just before them and the sequence is complete, so the loop
    // runs out and all n bytes count.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead byte
        // Example: for 41 E2 82, back 1 is a continuation byte and back 2 is E2, which needs 3
        // bytes but has 2, so the result is 1 and E2 82 waits for the next read.
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

int Follow(const fs::path& target, bool raw) {
    const bool folder = fs::is_directory(target);
    std::optional<fs::path> file = folder ? NewestLogFile(target) : std::optional<fs::path>(target);
    std::uintmax_t offset = 0;
    std::string carry;  // bytes of an incomplete UTF-8 sequence
    std::string text;   // decoded text not yet printed
    while (!g_stop) {
        if (folder) {
            auto newest = NewestLogFile(target);
            if (newest && (!file || *newest != *file)) {
                // Text still held belongs to the old file, so it must go out before the heading
                // and the reset of the per-file state.
                if (file && !text.empty()) Print(text, raw);
                file = newest;
                offset = 0;
                carry.clear();
                text.clear();
                if (!raw) std::cout << "== " << file->string() << '\n';
            }
        }
        bool grew = false;
        if (file) {
            std::error_code ec;
            const auto size = fs::file_size(*file, ec);
            if (!ec && size < offset) offset = 0;  // replaced by a new file of the same name
            if (!ec && size > offset) {
                std::ifstream in(*file, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(offset));
                std::string bytes(size - offset, '\0');
                in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                // The file may yield fewer bytes than its size promised. Offset advances by what
                // was really read, so the rest is picked up on the next pass.
                bytes.resize(static_cast<std::size_t>(in.gcount()));
                offset += bytes.size();
                bytes = carry + bytes;
                // Offset equals the buffer size only while the buffer still starts at the
                // beginning of the file, so a BOM is stripped there and nowhere else. This also
                // covers a BOM split over two reads: EF BB is carried over, and with BF added both
                // numbers are 3.
                if (offset == bytes.size() && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
                const std::size_t whole = CompletePrefix(bytes);
                carry = bytes.substr(whole);
                text += FDataSaver::Decode(std::string_view(bytes).substr(0, whole));
                grew = true;
            }
        }
        // Batches are appended whole: once the file stops growing, what we hold ends on a record.
        if (!grew && !text.empty() && text.back() == '\n') {
            Print(text, raw);
            text.clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // On a stop the held text is printed even if it doesn't end in a newline.
    if (!text.empty()) Print(text, raw);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Prints the records of scrambled log files: a log file, a folder of log files or a flogs_n.zip\n"
                 "archive (default: the flogs folder of the persistent-data folder).",
                 "lantern-logcat"};
    bool raw = false;
    bool follow = false;
    std::string path;
    std::string dataDir;
    app.add_flag("--raw", raw, "Print the decoded text as it is instead of one line per record");
    app.add_flag("-f,--follow", follow, "Keep printing what the app appends to the newest log file");
    app.add_option("--data-dir", dataDir, "The app's persistent-data folder")->check(common::NonEmpty());
    app.add_option("PATH", path, "A log file, a folder of log files or a flogs_n.zip archive")
        ->check(common::NonEmpty());

    return common::RunCommandLine(app, argc, argv, [&] {
        // Has to come before PersistentDataPath() is read for the default target.
        if (!dataDir.empty()) engine::App::SetPersistentDataPath(dataDir);
        const fs::path target = !path.empty() ? fs::path(path) : fs::path(engine::App::PersistentDataPath()) / "flogs";

        std::signal(SIGINT, [](int) { g_stop = 1; });
        std::signal(SIGTERM, [](int) { g_stop = 1; });
        if (follow) {
            // Follow treats a file it can't stat as one that hasn't grown, so without this check a
            // mistyped path would wait silently.
            if (!fs::exists(target)) throw std::runtime_error(target.string() + " does not exist");
            return Follow(target, raw);
        }
        const auto sources = foundation::ReadLogSources(target.string());
        if (sources.empty()) throw std::runtime_error("no log files in " + target.string());
        int logs = 0;
        for (const auto& source : sources) {
            // Text that holds no record is some other file (or bytes that are no scrambled text).
            if (!source.Text.empty() && !HasRecord(source.Text)) {
                common::ReportFailure("lantern-logcat", source.Name + ": not a log file");
                continue;
            }
            ++logs;
            if (sources.size() > 1 && !raw) std::cout << "== " << source.Name << '\n';
            Print(source.Text, raw);
        }
        // One readable log is enough for success; rejected sources are reported but fail the run
        // only if nothing else was printed.
        return logs > 0 ? common::kExitOk : common::kExitFailure;
    });
}
