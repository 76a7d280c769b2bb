#pragma once
// Loads the game's code: registers the metadata payloads of the app's own libraries, then loads the
// framework modules and the game modules from their payloads, one by one in list order, and requests
// FinishLoadState. With EnableHybrid off it requests FinishLoadState at once and loads nothing.
//
// Payload key: "Assets/" + folder + "/" + module + ".dll.bytes" (folders and lists from LocalSettings).
//
// Rules:
// 1. Three phases (AOT, Frame, Game), each run by its own driver task; one driver runs at a time and
//    ends after starting the next phase or its own retry.
// 2. A phase returns the failures it detects (an invalid handle, a load without an asset) as an error;
//    its driver logs "LoadDllState: <Phase> Failed: <text>" and runs the phase again after 0.5 s of game
//    time, without limit, while the controller lives.
// 3. A load that fails raises its error in the phase: the driver's task ends as an unobserved-task
//    error and the launcher stays in this state. So do errors of the module runtime.
// 4. A metadata payload the runtime refuses is logged and skipped; each one accepted moves the bar up
//    by 0.1. The other phases leave the bar alone.
// Threads: main thread only.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"

namespace platform::content {
struct Asset;
}

class LoadDllState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;

    static constexpr std::int64_t kRetryDelayMs = 500;

    void Enter() override;

    // "Assets/" + folder + "/" + name + ".dll.bytes".
    static std::string PayloadKey(const std::string& folder, const std::string& name);

private:
    struct HotPhase;

    engine::tasks::Task<> StartLoadAOTDlls();
    engine::tasks::Task<> StartLoadFrameDlls();
    engine::tasks::Task<> StartLoadGameDlls();
    // Null on success, else the failure the phase detected.
    engine::tasks::Task<std::exception_ptr> LoadAOTDlls();
    engine::tasks::Task<std::exception_ptr> LoadFrameDlls();
    engine::tasks::Task<std::exception_ptr> LoadGameDlls();
    engine::tasks::Task<std::exception_ptr> LoadHotDlls(HotPhase phase);
    void OnAotPayload(const platform::content::Asset& asset);
    // Logs the failure, waits the retry pause; false when the controller went meanwhile.
    engine::tasks::Task<bool> PauseBeforeRetry(const char* phase, std::exception_ptr error);
    // Loads the listed modules shipped with the app by name; nothing calls it.
    void StartLoadDllsWithoutHybrid();
};
