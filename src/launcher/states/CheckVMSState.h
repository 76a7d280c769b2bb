#pragma once
// The version check: reads the version file, asks the version service whether this build is current, fills
// the global settings (global server, content address, online version) and the facade, then requests
// NewVersionState (forced store update) or CheckConfigState. With remote content off it only copies the
// addresses of the packaged simulate file.
//
// Rules:
// 1. Enter starts the check as a detached task and returns; the task keeps the state alive and ends
//    quietly, touching nothing, once the controller is gone.
// 2. A try that fails returns its error text (logged once as an engine warning); three failed tries, each
//    followed by 3 s of game time, end the check in this state.
// 3. Every request is bounded by LocalSettings::VMSRequestTimeoutSeconds and released once its answer
//    has been read, on every path.
// Threads: main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"

class CheckVMSState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;

    static constexpr const char* TAG = "[CheckVMSState]";
    static constexpr int kMaxTries = 3;
    static constexpr std::int64_t kRetryDelayMs = 3000;

    void Init() override;
    void Enter() override;

    // Result code of the last service answer read; none until then or when it had no "resCode".
    const std::optional<std::int32_t>& ResCode() const { return m_ResCode; }

private:
    engine::tasks::Task<> CheckVMSAsync();
    // One try: none or "" on success, else the try's error text.
    engine::tasks::Task<std::optional<std::string>> SetConfigFromVMS();
    engine::tasks::Task<> SetSimulateGlobal();

    std::optional<std::int32_t> m_ResCode;
};
