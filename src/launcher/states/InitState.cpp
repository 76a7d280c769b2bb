/*
 * Starts three tasks at Enter and moves the launcher on when the last of them has been counted.
 * Each path ends in one Resolve on the shared tape, and the third Resolve leads through
 * OnAllTaskFinished to FinishOnMainThread. A failed SDK start still counts, while a failed content
 * start is retried and counts only on success.
 */
#include "launcher/states/InitState.h"

#include <cstdint>
#include <memory>

#include "engine/App.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "gantry/SdkManager.h"
#include "kovasdk/KovaSdkManager.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/PrivacyState.h"
#include "platform/content/ContentSystem.h"

using Tapes = LocalUtility::LocalTapeUtils;

// Replace this before Enter runs, as Enter calls it once and then uses SdkManager::Instance()
// without a null check.
std::function<void()> InitState::CreateSdkManager = [] { KovaSdkManager::CreateInstance(); };

void InitState::Enter() {
    auto agent = Agent().Get();
    if (!agent) return;
    agent->SetDescriptionText("Initializing...");
    if (auto* view = agent->ProgressView()) view->SetProgress(0.03f, true);
    InitDevice();
    FDebug::Init(FLogLevel::Verbose, -1);

    auto self = SharedFromThis<InitState>();
    auto tape = Tapes::CreateOrGetTape(TapeName, 3);
    // Set before the tasks start, so a task that finishes at once still finds the callback. The
    // captured pointer also keeps the state alive for as long as the tape holds it.
    tape->OnAllFinished = [self] { self->OnAllTaskFinished(); };

    LocalBiHelper::Init([self](const std::string& value) { self->OnLocalBiHelperInited(value); });
    InitContentSystem(0).Forget();
    CreateSdkManager();
    SdkManager::Instance()->InitSDK(
        [self, tape](const std::string& result) { self->OnSdkAnswered(tape, true, result).Forget(); },
        [self, tape](const std::string& error) { self->OnSdkAnswered(tape, false, error).Forget(); });
}

void InitState::InitDevice() {
    auto agent = Agent().Get();
    auto* settings = agent ? agent->LocalSettings() : nullptr;
    if (!settings) return;
    engine::App::SetRunInBackground(settings->RunInBackground);
    engine::Device::SetSleepTimeout(settings->NeverSleep ? engine::Device::kNeverSleep
                                                         : engine::Device::kSystemSetting);
}

// Adds to the value the view shows now, so the order of the tasks does not matter: 0.03 from
// Enter, 0.03 for the SDK and 0.04 for the content system make 0.1.
void InitState::AddProgress(float delta) {
    auto agent = Agent().Get();
    auto* view = agent ? agent->ProgressView() : nullptr;
    if (view) view->SetProgress(view->GetProgress() + delta, true);
}

// The tape and the message are taken by value because the coroutine suspends and may outlive the
// callback's arguments.
engine::tasks::Task<> InitState::OnSdkAnswered(std::shared_ptr<LocalUtility::LocalTapeUtils::LocalTape> tape,
                                               bool succeeded, std::string message) {
    auto keep = SharedFromThis<InitState>();
    co_await engine::tasks::ResumeOnMainThread();
    if (succeeded) {
        FDebug::Log(std::string(TAG) + " InitSDK Success");
    } else {
        FDebug::LogError(std::string(TAG) + " InitSDK Failed: " + message);
    }
    AddProgress(0.03f);
    // Failure resolves too, otherwise the count would stay at two and the launcher would never
    // leave this state.
    tape->Resolve(succeeded ? "InitSDK Success" : "InitSDK Failed");
}

void InitState::OnLocalBiHelperInited(const std::string& localBiPlatform) {
    // Stored before Resolve, since the last Resolve can lead straight to FinishOnMainThread, which
    // reads it.
    _localBiPlatform = localBiPlatform;
    FDebug::Log(std::string(TAG) + " LocalBiPlatform Initialized: " + localBiPlatform);
    if (auto tape = Tapes::GetTape(TapeName)) {
        tape->Resolve("InitBiHelper");
    } else {
        FDebug::LogError(std::string(TAG) + " InitBiHelper Initialized but tape is null");
    }
}

// A retry passes 0.5, which becomes a wait of 500 ms; the first call passes 0 and does not wait.
// Nothing limits the number of retries except the controller going away.
engine::tasks::Task<> InitState::InitContentSystem(float delay) {
    auto keep = SharedFromThis<InitState>();
    if (delay > 0) co_await engine::tasks::Delay(static_cast<std::int64_t>(delay * 1000));
    if (!Agent()) co_return;  // the launcher's scene is gone: no more retries
    auto handle = platform::content::ContentSystem::Initialize();
    handle.OnCompleted([keep, handle]() { keep->OnContentSystemInitialized(handle); });
}

void InitState::OnContentSystemInitialized(platform::content::Handle<void> handle) {
    if (!Agent()) {  // the launcher's scene is gone: nothing to count, nothing to retry
        if (handle.IsValid()) handle.Release();
        return;
    }
    if (!handle.IsValid()) {
        InitContentSystem(kContentSystemRetrySeconds).Forget();
        return;
    }
    if (handle.Status() == platform::content::OperationStatus::Succeeded) {
        FDebug::Log(std::string(TAG) + " Content system initialized");
        AddProgress(0.04f);
        if (auto tape = Tapes::GetTape(TapeName)) {
            tape->Resolve(kContentSystemTask);
        } else {
            FDebug::LogError(std::string(TAG) + " Content system initialized but tape is null");
        }
    } else {
        // The error text is read before the handle is released at the end of the method.
        FDebug::LogError(std::string(TAG) + " Content system initialization failed: " + handle.ErrorMessage());
        InitContentSystem(kContentSystemRetrySeconds).Forget();
    }
    handle.Release();
}

void InitState::OnAllTaskFinished() { FinishOnMainThread().Forget(); }

engine::tasks::Task<> InitState::FinishOnMainThread() {
    // Removing the tape can drop the callback that holds this state, so this local reference has
    // to be taken first.
    auto keep = SharedFromThis<InitState>();
    co_await engine::tasks::ResumeOnMainThread();
    Tapes::RemoveTape(TapeName);
    if (auto* sdk = SdkManager::Instance()) sdk->SetPlatformId(_localBiPlatform);
    LocalBiHelper::TrackEvent(LocalBiEvent::SDKInited);
    if (auto agent = Agent().Get()) agent->ChangeFSMState<PrivacyState>();
}
