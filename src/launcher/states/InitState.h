#pragma once
// The first launcher state: device switches and logger level, then three tasks side by side, counted on the
// tape "InitState": the analytics-platform value, the content system's initialisation (retried every 0.5 s
// of game time until it succeeds) and the SDK's initialisation. When all three have finished it passes the
// platform value to the facade, sends step event SDKInited and asks for PrivacyState. Progress 0 -> 0.1.
//
// Threads: the SDK callbacks may come on any thread; they switch to the main thread before they count.
// Lifetime: pending work keeps the state alive and does nothing with a controller that is gone.
#include <functional>
#include <memory>
#include <string>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"
#include "launcher/LocalUtility.h"
#include "platform/content/Handle.h"

class InitState : public LocalLoadingState {
public:
    static constexpr const char* TAG = "[InitState]";
    static constexpr const char* TapeName = "InitState";
    // Label of the content-system task on the tape.
    static constexpr const char* kContentSystemTask = "InitContentSystem";
    static constexpr float kContentSystemRetrySeconds = 0.5f;

    // Installs the facade's implementation as SdkManager::Instance() (the publisher's KovaSdkManager by
    // default; tests put in their own); the facade's InitSDK is called right after it.
    static std::function<void()> CreateSdkManager;

    using LocalLoadingState::LocalLoadingState;
    void Enter() override;

    const std::string& LocalBiPlatform() const { return _localBiPlatform; }

private:
    void InitDevice();
    void OnLocalBiHelperInited(const std::string& localBiPlatform);
    engine::tasks::Task<> InitContentSystem(float delay = 0);
    void OnContentSystemInitialized(platform::content::Handle<void> handle);
    void OnAllTaskFinished();
    engine::tasks::Task<> FinishOnMainThread();
    // The SDK callbacks keep the tape made at Enter.
    engine::tasks::Task<> OnSdkAnswered(std::shared_ptr<LocalUtility::LocalTapeUtils::LocalTape> tape, bool succeeded,
                                        std::string message);
    void AddProgress(float delta);

    std::string _localBiPlatform;
};
