#include "launcher/states/FinishLoadState.h"

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/Scenes.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalContentCalls.h"
#include "platform/hotupdate/TypeRegistry.h"

using platform::content::OperationStatus;

void FinishLoadState::Enter() {
    FDebug::Log("FinishLoadState: Enter");
    SetInitialsByReflection();
    auto* agent = Agent().Get();
    std::string path = agent && agent->LocalSettings() ? agent->LocalSettings()->LauncherPath : std::string();
    engine::Ref<LocalProgressView> view(agent ? agent->ProgressView() : nullptr);
    StartLoadLauncher(std::move(path), view).Forget();
    LocalBiHelper::Dispose();
}

void FinishLoadState::SetInitialsByReflection() {
    try {
        auto type = platform::hotupdate::TypeRegistry::Instance().Find(kInitialSettingsType);
        if (!type) {
            FDebug::LogError(
                "FinishLoadState: Type 'Lantern.InitialSettings' not found. Make sure the class and assembly names "
                "are correct.");
            return;
        }
        const auto* method = type->FindMethod(kSetInitialsMethod);
        if (!method) {
            FDebug::LogError("FinishLoadState: Method 'SetInitials' not found in 'Lantern.InitialSettings'.");
            return;
        }
        (*method)();
        FDebug::Log("FinishLoadState: Successfully called InitialSettings.SetInitials via reflection.");
    } catch (...) {
        FDebug::LogError(
            fmt::format("FinishLoadState: An error occurred while calling InitialSettings.SetInitials via reflection: {0}",
                        common::ExceptionText(std::current_exception())));
    }
}

engine::tasks::Task<> FinishLoadState::StartLoadLauncher(std::string path, engine::Ref<LocalProgressView> view) {
    auto keep = SharedFromThis<FinishLoadState>();
    std::exception_ptr error = co_await LoadLauncherScene(path, view);
    if (!error) co_return;
    FDebug::LogError(fmt::format("FinishLoadState: LoadLauncherScene Failed: {0}", common::ExceptionText(error)));
    co_await engine::tasks::Delay(kRetryDelayMs);
    FDebug::Log("FinishLoadState: Retry LoadLauncherScene");
    StartLoadLauncher(std::move(path), std::move(view)).Forget();
}

engine::tasks::Task<std::exception_ptr> FinishLoadState::LoadLauncherScene(std::string path,
                                                                           engine::Ref<LocalProgressView> view) {
    try {
        auto handle = LocalContentCalls::Current().LoadScene(path, engine::LoadMode::Single, true, kScenePriority);
        if (!handle.IsValid())
            co_return std::make_exception_ptr(foundation::InvalidOperationError("loadSceneHandle is not valid"));
        while (!handle.IsDone()) {
            co_await engine::tasks::NextFrame(engine::Stage::Update);
            if (!handle.IsValid())
                co_return std::make_exception_ptr(foundation::InvalidOperationError("loadSceneHandle is not valid"));
            if (auto* v = view.Get()) v->SetProgress(0.9f + 0.1f * handle.PercentComplete(), true);
        }
        // A load that ended failed is no hand-over: it is retried like one that could not start.
        if (handle.Status() == OperationStatus::Failed) {
            std::exception_ptr error = handle.Error();
            handle.Release();
            co_return error;
        }
        FDebug::Log("FinishLoadState: LoadLauncherScene Success");
        if (auto* v = view.Get()) v->SetProgress(1.0f, true);
        co_return nullptr;
    } catch (...) {
        co_return std::current_exception();
    }
}
