#include "launcher/states/DownloadState.h"

#include <cstdint>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/Time.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalContentCalls.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/LoadDllState.h"
#include "platform/content/ContentSystem.h"

using platform::content::ContentSystem;
using platform::content::OperationStatus;

namespace {

std::string Money(std::int64_t bytes) { return LocalUtility::NumberUtils::ToMoneyFormat(bytes); }

std::string SizesLine(std::int64_t done, std::int64_t total) {
    return "Resources downloading(" + Money(done) + " / " + Money(total) + ")";
}

std::exception_ptr NewError(const char* message) { return std::make_exception_ptr(common::Error(message)); }

template <class H>
void ReleaseIfValid(H& handle) {
    if (handle.IsValid()) handle.Release();
}

}  // namespace

void DownloadState::Enter() {
    FDebug::Log("DownloadState: Enter");
    StartDownload().Forget();
}

void DownloadState::SetProgress(float value) {
    auto* agent = Agent().Get();
    if (auto* view = agent ? agent->ProgressView() : nullptr) view->SetProgress(value, true);
}

void DownloadState::SetDescriptionText(const std::string& text) {
    if (auto* agent = Agent().Get()) agent->SetDescriptionText(text);
}

engine::tasks::Task<> DownloadState::StartDownload() {
    auto keep = SharedFromThis<DownloadState>();
    std::exception_ptr ex = co_await Download(PrepareDownload());
    if (!Agent()) co_return;
    if (ex) {
        FDebug::LogError(fmt::format("DownloadState: Download Failed: {0}", common::FullText(ex)));
        co_return;
    }
    SetProgress(0.8f);
    Agent()->ChangeFSMState<LoadDllState>();
}

std::vector<std::string> DownloadState::PrepareDownload() {
    std::vector<std::string> labels{"Local", "Loading"};
    LocalBiHelper::TrackEvent(LocalBiEvent::ResDownloadStart);
    FDebug::Log("Invoke Download()");
    return labels;
}

engine::tasks::Task<std::exception_ptr> DownloadState::Download(std::vector<std::string> resLables) {
    auto keep = SharedFromThis<DownloadState>();
    auto& calls = LocalContentCalls::Current();
    // One pass per run; a stalled run releases its download and starts the next pass.
    for (;;) {
        ContentSystem::SetMaxConcurrentRequests(1);
        auto getDownloadSizeHandle = calls.GetDownloadSize(resLables);
        if (!getDownloadSizeHandle.IsValid()) co_return NewError("getDownloadSizeHandle is not valid");
        while (!getDownloadSizeHandle.IsDone()) {
            co_await engine::tasks::NextFrame(engine::Stage::Update);
            if (!Agent()) {
                ReleaseIfValid(getDownloadSizeHandle);
                co_return nullptr;
            }
        }
        if (getDownloadSizeHandle.Status() != OperationStatus::Succeeded) {
            std::exception_ptr error = getDownloadSizeHandle.Error();
            getDownloadSizeHandle.Release();
            co_return error;
        }
        const std::int64_t downloadTotalSize = getDownloadSizeHandle.Result();
        getDownloadSizeHandle.Release();
        FDebug::Log("Download total size: " + Money(downloadTotalSize));
        if (downloadTotalSize < 1) co_return nullptr;

        auto downloadDependenciesHandle = calls.DownloadDependencies(resLables);
        FDebug::Log("Downloading......");
        std::int64_t lastDownloadedBytes = 0;
        const float timeoutSeconds = kStallSeconds;
        float elapsedTime = 0;
        if (!downloadDependenciesHandle.IsValid()) co_return NewError("downloadDependenciesHandle is not valid");

        bool stalled = false;
        while (!downloadDependenciesHandle.IsDone()) {
            const auto status = downloadDependenciesHandle.GetDownloadProgress();
            SetProgress(0.2f + 0.6f * status.Percent());
            SetDescriptionText(SizesLine(status.downloadedBytes, status.totalBytes));
            if (status.downloadedBytes == lastDownloadedBytes) {
                elapsedTime += static_cast<float>(engine::Time::DeltaTime());
                if (elapsedTime >= timeoutSeconds) {
                    FDebug::LogWarning("Download timed out. Restarting download...");
                    downloadDependenciesHandle.Release();
                    stalled = true;
                    break;
                }
            } else {
                lastDownloadedBytes = status.downloadedBytes;
                elapsedTime = 0;
            }
            co_await engine::tasks::NextFrame(engine::Stage::Update);
            if (!Agent()) {
                ReleaseIfValid(downloadDependenciesHandle);
                co_return nullptr;
            }
        }
        if (stalled) continue;

        if (downloadDependenciesHandle.Status() != OperationStatus::Succeeded) {
            std::exception_ptr error = downloadDependenciesHandle.Error();
            downloadDependenciesHandle.Release();
            co_return error;
        }
        SetDescriptionText(SizesLine(downloadTotalSize, downloadTotalSize));
        downloadDependenciesHandle.Release();
        FDebug::Log("Download finished!");
        LocalBiHelper::TrackEvent(LocalBiEvent::ResDownloadEnd);
        co_return nullptr;
    }
}
