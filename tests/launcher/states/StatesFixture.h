#pragma once
// A launcher controller with a machine of chosen states, on a manual clock, with real folders, a real
// preference store and a facade that remembers the platform ids and global addresses it was given.
//
//   StatesFixture f;                                     // in a test body or as a member
//   f.Start<CheckVMSState, CheckConfigState, NewVersionState>();   // registers them, switches on at the first
//   f.RunUntil([&] { return f.Is<CheckConfigState>(); });
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "gantry/FakeSdkManager.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalLoadingFSM.h"
#include "launcher/LocalLoadingState.h"
#include "launcher/LocalSettings.h"

namespace statestest {

// The offline facade, remembering what the launcher passed to it.
class RecordingSdk : public FakeSdkManager {
public:
    void Install() { SetInstance(this); }
    void SetPlatformId(const std::string& platformId) override {
        platformIds.push_back(platformId);
        FakeSdkManager::SetPlatformId(platformId);
    }
    void SetGlobalUrl(const std::string& globalUrl) override {
        globalUrls.push_back(globalUrl);
        FakeSdkManager::SetGlobalUrl(globalUrl);
    }
    std::vector<std::string> platformIds;
    std::vector<std::string> globalUrls;
};

struct LogLine {
    std::string text;
    engine::LogType type;
    double gameTime;  // scaled seconds when it was written
};

class StatesFixture {
public:
    explicit StatesFixture(double frameSeconds = 0.1) {
        engine::FrameLoop::BindMainThread();
        engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(frameSeconds));
        engine::Log::SetConsoleEnabled(false);
        FDebug::Init(FLogLevel::Verbose, -1);
        engine::App::SetPersistentDataPath(Data().string());
        engine::App::SetPackagedAssetsPath(Packaged().string());
        engine::Preferences::Reload();
        logId_ = engine::LogStream::Subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
            std::lock_guard lock(mutex_);
            lines_.push_back({text, type, engine::Time::TimeSinceStart()});
        });

        auto& scene = engine::Scenes::Active();
        scene.CreateObject("Global").Add<Global>();
        sdk = &scene.CreateObject("_SDK").Add<RecordingSdk>();
        sdk->Install();
        canvas = &scene.CreateObject("Canvas").Add<engine::ui::Canvas>();
        canvas->SetSize(800, 600);
        // Inactive: the controller's own start (the whole road) never runs; the test builds the machine.
        auto& holder = scene.CreateObject("LocalLoadingController");
        holder.SetActive(false);
        controller = &holder.Add<LocalLoadingController>();
        controller->m_Canvas = canvas;
        controller->m_LocalSettings = settings;
    }
    ~StatesFixture() {
        engine::Scenes::Reset();
        // A state's task still waiting on a request (a local file read) ends at its answer, once it sees the
        // controller gone; without these frames its frame and the request are left behind at exit.
        for (int i = 0; i < 50; ++i) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine::LogStream::Unsubscribe(logId_);
    }
    StatesFixture(const StatesFixture&) = delete;
    StatesFixture& operator=(const StatesFixture&) = delete;

    std::filesystem::path Data() const { return tmp.Path() / "data"; }
    std::filesystem::path Packaged() const { return tmp.Path() / "packaged"; }

    // Registers the states in order and switches the machine on at the first.
    template <class First, class... Rest>
    void Start() {
        controller->m_FSM = std::make_shared<LocalLoadingFSM>();
        controller->m_FSM->AddState(LocalLoadingState::Create<First>(*controller));
        (controller->m_FSM->AddState(LocalLoadingState::Create<Rest>(*controller)), ...);
        controller->m_FSM->SwitchOn<First>();
    }

    template <class T>
    bool Is() const {
        const auto& fsm = controller->m_FSM;
        return fsm && fsm->CurState() && typeid(*fsm->CurState()) == typeid(T);
    }
    template <class T>
    T& State() const {
        return dynamic_cast<T&>(*controller->m_FSM->CurState());
    }

    void Tick() { engine::FrameLoop::Instance().Tick(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    // Ticks (a short real pause between frames, so transfers can move) until done() or the wall-clock bound.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    // Runs until a line with this exact text has been written.
    bool RunUntilLine(const std::string& text, double wallSeconds = 20) {
        return RunUntil([&] { return Has(text); }, wallSeconds);
    }

    std::vector<LogLine> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : Lines()) out.push_back(l.text);
        return out;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : Lines()) n += l.text == text;
        return n;
    }
    // Lines of a type, in order.
    std::vector<std::string> OfType(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.type == type) out.push_back(l.text);
        return out;
    }
    void ClearLines() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    GlobalSettings& Globals() const { return *Global::Instance().GlobalSettings; }

    testsupport::TempDir tmp{"lantern-states"};
    std::shared_ptr<LocalSettings> settings = std::make_shared<LocalSettings>();
    RecordingSdk* sdk = nullptr;
    engine::ui::Canvas* canvas = nullptr;
    LocalLoadingController* controller = nullptr;

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    engine::LogStream::Id logId_{};
};

}  // namespace statestest
