#pragma once
// The launcher's last state: calls the game's entry "Lantern.InitialSettings".SetInitials (module GameMain)
// by lookup in the type registry, loads the game's launcher scene (LocalSettings::LauncherPath) in single
// mode, which ends the bootstrap scene, and silences the step events.
//
// Rules:
// 1. The entry is best effort: a missing type or method, or an error inside it, is logged and the scene
//    load goes on.
// 2. The scene load is a detached task that outlives the controller: it holds the state and the progress
//    view as engine::Ref, so the bar's last values touch nothing freed. It moves the bar to
//    0.9 + 0.1 x the load's fraction, then 1.0.
// 3. A load whose handle is invalid, that throws, or that ends failed is logged as
//    "FinishLoadState: LoadLauncherScene Failed: <text>" and retried each second of game time, without limit.
// Threads: main thread only.
#include <cstdint>
#include <exception>
#include <string>

#include "engine/Object.h"
#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"
#include "launcher/LocalProgressView.h"

class FinishLoadState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;

    // The game's entry, by its qualified name: the game's main module is GameMain.
    static constexpr const char* kInitialSettingsType = "Lantern.InitialSettings, GameMain";
    static constexpr const char* kSetInitialsMethod = "SetInitials";
    static constexpr std::int64_t kRetryDelayMs = 1000;
    static constexpr int kScenePriority = 100;

    void Enter() override;

private:
    void SetInitialsByReflection();
    engine::tasks::Task<> StartLoadLauncher(std::string path, engine::Ref<LocalProgressView> view);
    // Null on success, else the failure.
    engine::tasks::Task<std::exception_ptr> LoadLauncherScene(std::string path, engine::Ref<LocalProgressView> view);
};
