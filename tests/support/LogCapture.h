#pragma once
// Records every engine log line (type, text, stack trace) while alive; lines may come from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace testsupport {

struct LogLine {
    engine::LogType type;
    std::string text;
    std::string stackTrace;
    bool operator==(const LogLine&) const = default;
};

class LogCapture {
public:
    LogCapture() {
        id_ = engine::LogStream::Subscribe([this](const std::string& text, const std::string& stack, engine::LogType type) {
            std::lock_guard lock(mutex_);
            lines_.push_back({type, text, stack});
        });
    }
    ~LogCapture() { engine::LogStream::Unsubscribe(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& line : Lines()) out.push_back(line.text);
        return out;
    }
    std::vector<std::string> Texts(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& line : Lines())
            if (line.type == type) out.push_back(line.text);
        return out;
    }
    // Whether a line of this type starts with prefix.
    bool Has(engine::LogType type, const std::string& prefix) const {
        for (const auto& line : Lines())
            if (line.type == type && line.text.starts_with(prefix)) return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    engine::LogStream::Id id_{};
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace testsupport
