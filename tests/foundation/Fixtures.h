#pragma once
// Test helpers: a fresh temporary folder as the persistent-data folder, and a recorder of engine log lines.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Log.h"

namespace testutil {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lantern-foundation-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

struct LogLine {
    engine::LogType type;
    std::string text;
    std::string stackTrace;
};

// Records every engine log line while alive.
class LogRecorder {
public:
    LogRecorder() {
        id_ = engine::LogStream::Subscribe([this](const std::string& c, const std::string& s, engine::LogType t) {
            std::lock_guard guard(mutex_);
            lines_.push_back({t, c, s});
        });
    }
    ~LogRecorder() { engine::LogStream::Unsubscribe(id_); }
    std::vector<LogLine> Lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    std::vector<std::string> Texts(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.type == type) out.push_back(l.text);
        return out;
    }
    bool Has(engine::LogType type, const std::string& prefix) const {
        for (const auto& l : Lines())
            if (l.type == type && l.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void Clear() {
        std::lock_guard guard(mutex_);
        lines_.clear();
    }

private:
    engine::LogStream::Id id_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Running as root makes permission-based failures impossible to provoke.
inline bool IsRoot() { return geteuid() == 0; }

}  // namespace testutil
