#include "launcher/states/CheckCatalogState.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalContentCalls.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/states/DownloadState.h"
#include "platform/content/BundleCache.h"

using platform::content::BundleCache;
using platform::content::OperationStatus;

void CheckCatalogState::Enter() {
    FDebug::Log("CheckCatalogState: Enter");
    StartCheckCatalog().Forget();
}

void CheckCatalogState::SetProgress(float value) {
    auto* agent = Agent().Get();
    if (auto* view = agent ? agent->ProgressView() : nullptr) view->SetProgress(value, true);
}

engine::tasks::Task<> CheckCatalogState::StartCheckCatalog() {
    auto keep = SharedFromThis<CheckCatalogState>();
    FDebug::Log(std::string("CheckCatalogState: Wait for ") + BundleCache::kReadyFlagName);
    while (!BundleCache::IsReady()) {
        co_await engine::tasks::NextFrame(engine::Stage::Update);
        if (!Agent()) co_return;
    }
    FDebug::Log("CheckCatalogState: StartCheckCatalog");
    std::exception_ptr ex = co_await CheckCatalog();
    if (!Agent()) co_return;
    if (ex) {
        FDebug::LogError(fmt::format("CheckCatalogState: CheckCatalog Failed: {0}", common::FullText(ex)));
        co_return;
    }
    FDebug::Log("CheckCatalogState: CheckCatalog Success");
    SetProgress(0.2f);
    Agent()->ChangeFSMState<DownloadState>();
}

engine::tasks::Task<std::exception_ptr> CheckCatalogState::CheckCatalog() {
    auto keep = SharedFromThis<CheckCatalogState>();
    LocalBiHelper::TrackEvent(LocalBiEvent::ResCheckStart);
    std::vector<std::string> catalogsToUpdate;

    auto checkForUpdateHandle = LocalContentCalls::Current().CheckForCatalogUpdates();
    while (checkForUpdateHandle.IsValid() && !checkForUpdateHandle.IsDone()) {
        co_await engine::tasks::NextFrame(engine::Stage::Update);
        if (!Agent()) {
            if (checkForUpdateHandle.IsValid()) checkForUpdateHandle.Release();
            co_return nullptr;
        }
    }
    // A handle that is not valid raises here.
    if (!checkForUpdateHandle.IsValid() || checkForUpdateHandle.Status() != OperationStatus::Succeeded) {
        std::exception_ptr error = checkForUpdateHandle.Error();
        checkForUpdateHandle.Release();
        co_return error;
    }
    const auto& ids = checkForUpdateHandle.Result();
    catalogsToUpdate.insert(catalogsToUpdate.end(), ids.begin(), ids.end());
    if (checkForUpdateHandle.IsValid()) checkForUpdateHandle.Release();

    std::string joined;
    for (std::size_t i = 0; i < catalogsToUpdate.size(); ++i) joined += (i ? "-" : "") + catalogsToUpdate[i];
    FDebug::Log("检查catalog更新完毕，数量：" + std::to_string(catalogsToUpdate.size()) + " 内容：" + joined);
    if (catalogsToUpdate.empty()) {
        FDebug::Log("检查完毕");
        co_return nullptr;
    }

    FDebug::Log("更新catalog开始");
    auto updateHandle = LocalContentCalls::Current().UpdateCatalogs(catalogsToUpdate, true);
    while (updateHandle.IsValid() && !updateHandle.IsDone()) {
        SetProgress(0.1f + 0.1f * updateHandle.PercentComplete());
        co_await engine::tasks::NextFrame(engine::Stage::Update);
        if (!Agent()) {
            if (updateHandle.IsValid()) updateHandle.Release();
            co_return nullptr;
        }
    }
    if (updateHandle.Status() == OperationStatus::Succeeded) {
        updateHandle.Release();
        FDebug::Log("更新catalog完毕");
        FDebug::Log("检查完毕");
        co_return nullptr;
    }
    std::exception_ptr error = updateHandle.Error();
    updateHandle.Release();
    co_return error;
}
