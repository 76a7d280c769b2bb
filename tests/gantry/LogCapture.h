/*
 * Subscribes to the engine's log stream on construction and unsubscribes on destruction, so a test
 * keeps one as a local or member around the code it watches.
 */
#pragma once
// Collects engine log lines (text and type) while alive; thread-safe.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

class LogCapture {
public:
    LogCapture() {
        engine::Log::SetConsoleEnabled(false);
        id_ = engine::LogStream::Subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text, type);
        });
    }
    ~LogCapture() { engine::LogStream::Unsubscribe(id_); }
    // The subscribed lambda holds this, and a copy would also unsubscribe the same id, so copying
    // is ruled out.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<std::string, engine::LogType>> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        // Lines() locks and returns a copy; holding the non-recursive mutex here as well would
        // deadlock.
        for (const auto& line : Lines()) texts.push_back(line.first);
        return texts;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, engine::LogType>> lines_;
    engine::LogStream::Id id_{};
};
