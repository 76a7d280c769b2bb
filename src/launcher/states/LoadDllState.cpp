#include "launcher/states/LoadDllState.h"

#include <cstddef>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/states/FinishLoadState.h"
#include "launcher/LocalContentCalls.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/ModuleLoader.h"

using platform::content::Asset;
namespace hotupdate = platform::hotupdate;

struct LoadDllState::HotPhase {
    const char* firstLine;
    std::string folder;
    std::vector<std::string> names;
    const char* invalidHandle;
    const char* loaded;
    const char* noAsset;
    const char* moduleLoaded;
};

namespace {

std::exception_ptr NewError(const std::string& message) {
    return std::make_exception_ptr(foundation::InvalidOperationError(message));
}

std::span<const std::byte> BytesOf(const Asset& asset) { return std::as_bytes(std::span(asset.bytes)); }

}  // namespace

std::string LoadDllState::PayloadKey(const std::string& folder, const std::string& name) {
    return "Assets/" + folder + "/" + name + ".dll.bytes";
}

void LoadDllState::Enter() {
    FDebug::Log("LoadDllState: Enter");
    auto* agent = Agent().Get();
    if (!agent || !agent->LocalSettings()) return;
    if (agent->LocalSettings()->EnableHybrid) {
        StartLoadAOTDlls().Forget();
    } else {
        FDebug::Log("LoadDllState: EnableHybrid is false");
        agent->ChangeFSMState<FinishLoadState>();
    }
}

engine::tasks::Task<bool> LoadDllState::PauseBeforeRetry(const char* phase, std::exception_ptr error) {
    FDebug::LogError(fmt::format("LoadDllState: {0} Failed: {1}", phase, common::ExceptionText(error)));
    auto* agent = Agent().Get();
    if (!agent) co_return false;
    bool cancelled = co_await engine::tasks::Delay(kRetryDelayMs, false, engine::Stage::Update,
                                                   engine::tasks::DestroyToken(*agent))
                         .OrCancelled();
    if (cancelled || !Agent()) co_return false;
    FDebug::Log(fmt::format("LoadDllState: Retry {0}", phase));
    co_return true;
}

engine::tasks::Task<> LoadDllState::StartLoadAOTDlls() {
    auto keep = SharedFromThis<LoadDllState>();
    std::exception_ptr ex = co_await LoadAOTDlls();
    if (!ex) {
        FDebug::Log("LoadDllState: LoadAOTDlls Success");
        StartLoadFrameDlls().Forget();
        co_return;
    }
    bool retry = co_await PauseBeforeRetry("LoadAOTDlls", ex);
    if (retry) StartLoadAOTDlls().Forget();
}

engine::tasks::Task<> LoadDllState::StartLoadFrameDlls() {
    auto keep = SharedFromThis<LoadDllState>();
    std::exception_ptr ex = co_await LoadFrameDlls();
    if (!ex) {
        FDebug::Log("LoadDllState: LoadFrameDlls Success");
        StartLoadGameDlls().Forget();
        co_return;
    }
    bool retry = co_await PauseBeforeRetry("LoadFrameDlls", ex);
    if (retry) StartLoadFrameDlls().Forget();
}

engine::tasks::Task<> LoadDllState::StartLoadGameDlls() {
    auto keep = SharedFromThis<LoadDllState>();
    std::exception_ptr ex = co_await LoadGameDlls();
    if (!ex) {
        FDebug::Log("LoadDllState: LoadGameDlls Success");
        LocalBiHelper::TrackEvent(LocalBiEvent::HybridDllsLoaded);
        if (auto* agent = Agent().Get()) agent->ChangeFSMState<FinishLoadState>();
        co_return;
    }
    bool retry = co_await PauseBeforeRetry("LoadGameDlls", ex);
    if (retry) StartLoadGameDlls().Forget();
}

engine::tasks::Task<std::exception_ptr> LoadDllState::LoadAOTDlls() {
    auto keep = SharedFromThis<LoadDllState>();
    FDebug::Log("补充元数据");
    std::vector<std::string> keys;
    if (auto* agent = Agent().Get(); agent && agent->LocalSettings()) {
        const auto& settings = *agent->LocalSettings();
        for (const auto& name : settings.HybridAOTAssemblies)
            keys.push_back(PayloadKey(settings.HybridTargetAOTDir, name));
    }
    std::weak_ptr<LoadDllState> weak = keep;
    auto handle = LocalContentCalls::Current().LoadAssets(keys, [weak](const Asset& asset) {
        if (auto self = weak.lock()) self->OnAotPayload(asset);
    });
    if (!handle.IsValid()) co_return NewError("loadAotMetAssemblyHandle无效");
    co_await handle;
    handle.ThrowIfFailed();
    FDebug::Log("完成AOT脚本加载");
    handle.Release();
    co_return nullptr;
}

void LoadDllState::OnAotPayload(const Asset& asset) {
    const auto mode = hotupdate::MetadataMode::Superset;
    const auto code = hotupdate::RegisterSupplementaryMetadata(BytesOf(asset), mode);
    const std::string line = std::string(hotupdate::kRegisterMetadataOperation) +
                             fmt::format(", name '{0}' mode '{1}' error '{2}'", asset.name,
                                         hotupdate::ToString(mode), hotupdate::ToString(code));
    if (code != hotupdate::MetadataResult::Ok) {
        FDebug::LogError(line);
        return;
    }
    auto* agent = Agent().Get();
    if (auto* view = agent ? agent->ProgressView() : nullptr) view->SetProgress(view->GetProgress() + 0.1f, true);
    FDebug::Log(line);
}

engine::tasks::Task<std::exception_ptr> LoadDllState::LoadFrameDlls() {
    auto* agent = Agent().Get();
    if (!agent || !agent->LocalSettings()) co_return NewError("LoadDllState: the controller is gone");
    auto settings = agent->m_LocalSettings;
    // A named phase: GCC 12 frees a braced temporary inside a co_await expression twice.
    HotPhase phase{"加载Frame程序集", settings->HybridTargetHotFrameDir,
                                    settings->HybridHotFrameAssemblies, "loadHotFrameAssemblyHandle无效 name : ",
                                    "成功加载Frame_dll, name : ", "Frame_dll加载结果为null, name : ",
                                    "LoadHotFrameAssembly, name '"};
    std::exception_ptr error = co_await LoadHotDlls(std::move(phase));
    co_return error;
}

engine::tasks::Task<std::exception_ptr> LoadDllState::LoadGameDlls() {
    auto* agent = Agent().Get();
    if (!agent || !agent->LocalSettings()) co_return NewError("LoadDllState: the controller is gone");
    auto settings = agent->m_LocalSettings;
    HotPhase phase{"加载Game程序集", settings->HybridTargetHotGameDir,
                                    settings->HybridHotGameAssemblies, "loadHotGameAssemblyHandle无效 name : ",
                                    "成功加载Game_dll, name : ", "Game_dll加载结果为null, name : ",
                                    "LoadHotGameAssembly, name '"};
    std::exception_ptr error = co_await LoadHotDlls(std::move(phase));
    co_return error;
}

engine::tasks::Task<std::exception_ptr> LoadDllState::LoadHotDlls(HotPhase texts) {
    auto keep = SharedFromThis<LoadDllState>();
    FDebug::Log(texts.firstLine);
    for (const auto& name : texts.names) {
        const std::string key = PayloadKey(texts.folder, name);
        auto handle = LocalContentCalls::Current().LoadAsset(key);
        if (!handle.IsValid()) co_return NewError(texts.invalidHandle + key);
        co_await handle;
        handle.ThrowIfFailed();
        FDebug::Log(texts.loaded + key);
        const Asset* asset = LocalContentCalls::ResultOf(handle);
        if (!asset) co_return NewError(texts.noAsset + key);
        hotupdate::ModuleLoader::LoadFromBytes(BytesOf(*asset));
        FDebug::Log(texts.moduleLoaded + asset->name + "'");
        handle.Release();
    }
    co_return nullptr;
}

void LoadDllState::StartLoadDllsWithoutHybrid() {
    auto* agent = Agent().Get();
    if (!agent || !agent->LocalSettings()) return;
    const auto& settings = *agent->LocalSettings();
    for (const auto& name : settings.HybridHotFrameAssemblies) hotupdate::ModuleLoader::LoadByName(name);
    for (const auto& name : settings.HybridHotGameAssemblies) hotupdate::ModuleLoader::LoadByName(name);
}
