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
#include <string>
#include <thread>
#include <vector>

#include "engine/App.h"
#include "foundation/FDataSaver.h"
#include "foundation/LogRecords.h"
#include "common/Error.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: lantern-logcat [--raw] [--follow] [--data-dir DIR] [PATH]\n"
    "  PATH        a log file, a folder of log files or a flogs_n.zip archive\n"
    "              (default: the flogs folder of the persistent-data folder)\n"
    "  --raw       print the decoded text as it is instead of one line per record\n"
    "  --follow    keep printing what the app appends to the newest log file\n"
    "  --data-dir  the app's persistent-data folder\n";

volatile std::sig_atomic_t g_stop = 0;

void PrintRecord(const foundation::LogRecord& r) {
    if (r.Type.empty()) {
        std::cout << r.Message;
        if (!r.Message.empty() && r.Message.back() != '\n') std::cout << '\n';
        return;
    }
    std::cout << r.Time << " [" << r.Type << "] " << r.Message << '\n';
    if (!r.StackTrace.empty()) {
        std::size_t start = 0;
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
    std::cout.flush();
}

// The newest log file of a folder: names hold the start time, so the greatest name.
std::optional<fs::path> NewestLogFile(const fs::path& folder) {
    std::optional<fs::path> newest;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
        if (!newest || e.path().filename() > newest->filename()) newest = e.path();
    }
    return newest;
}

// Length of the longest prefix of bytes that ends on a whole UTF-8 sequence.
std::size_t CompletePrefix(const std::string& bytes) {
    std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead byte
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
                bytes.resize(static_cast<std::size_t>(in.gcount()));
                offset += bytes.size();
                bytes = carry + bytes;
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
    if (!text.empty()) Print(text, raw);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool raw = false;
    bool follow = false;
    std::optional<std::string> path;
    std::vector<const char*> appArgs{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--raw") {
            raw = true;
        } else if (arg == "--follow" || arg == "-f") {
            follow = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            appArgs.push_back(argv[i]);
            appArgs.push_back(argv[++i]);
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            appArgs.push_back(argv[i]);
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "lantern-logcat: unknown option " << arg << '\n' << kUsage;
            return 2;
        } else if (!path) {
            path = arg;
        } else {
            std::cerr << "lantern-logcat: more than one PATH\n" << kUsage;
            return 2;
        }
    }
    engine::App::Configure(static_cast<int>(appArgs.size()), appArgs.data());
    const fs::path target = path ? fs::path(*path) : fs::path(engine::App::PersistentDataPath()) / "flogs";

    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    try {
        if (follow) {
            if (!fs::exists(target)) {
                std::cerr << "lantern-logcat: " << target.string() << " does not exist\n";
                return 1;
            }
            return Follow(target, raw);
        }
        const auto sources = foundation::ReadLogSources(target.string());
        if (sources.empty()) {
            std::cerr << "lantern-logcat: no log files in " << target.string() << '\n';
            return 1;
        }
        for (const auto& source : sources) {
            if (sources.size() > 1 && !raw) std::cout << "== " << source.Name << '\n';
            Print(source.Text, raw);
        }
    } catch (const std::exception& e) {
        std::cerr << "lantern-logcat: " << foundation::FullText(e) << '\n';
        return 1;
    }
    return 0;
}
