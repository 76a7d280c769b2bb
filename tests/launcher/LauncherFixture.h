#pragma once
// Shared by the launcher's tests: a fresh persistent-data folder, a manual clock, the engine log recorded,
// and every scene, tape, cache and facade left behind torn down.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "foundation/FDebug.h"
#include "launcher/LocalLoadingController.h"

namespace launchertest {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lantern-launcher-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

struct LogLine {
    engine::LogType type;
    std::string text;
};

class LogRecorder {
public:
    LogRecorder() {
        id_ = engine::LogStream::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
            std::lock_guard guard(mutex_);
            lines_.push_back({t, c});
        });
    }
    ~LogRecorder() { engine::LogStream::Unsubscribe(id_); }
    std::vector<LogLine> Lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : Lines()) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> Texts(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.type == type) out.push_back(l.text);
        return out;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : Lines()) n += l.text == text;
        return n;
    }
    bool HasPrefix(const std::string& prefix) const {
        for (const auto& l : Lines())
            if (l.text.rfind(prefix, 0) == 0) return true;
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

// A controller that does not start the launcher by itself: tests fill in m_FSM or call what they test.
class IdleController : public LocalLoadingController {
protected:
    void OnStart() override {}
};

// Frames of 0.1 s of game time on a manual clock.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(data.Str());
        engine::Preferences::Reload();
        engine::FrameLoop::BindMainThread();
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(0.1));
        FDebug::Init(FLogLevel::Verbose, -1);
    }
    void TearDown() override { engine::Scenes::Reset(); }

    void Tick(int frames = 1) { engine::FrameLoop::Instance().RunFrames(frames); }
    // Runs frames until done() holds; false after maxFrames.
    bool TickUntil(const std::function<bool()>& done, int maxFrames = 600) {
        return engine::FrameLoop::Instance().RunUntil(done, maxFrames);
    }

    // As TickUntil, with 1 ms of real time after each frame, for work on other threads (files, workers).
    bool TickPaced(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    TempDir data;
    LogRecorder log;
};

}  // namespace launchertest
