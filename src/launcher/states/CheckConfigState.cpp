#include "launcher/states/CheckConfigState.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "launcher/LocalAddressableHelper.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalResCatalog.h"
#include "launcher/states/CheckCatalogState.h"
#include "launcher/states/LoadDllState.h"
#include "platform/content/ContentSystem.h"
#include "platform/http/WebRequest.h"

using platform::http::RequestResult;
using platform::http::WebRequest;

namespace {

std::shared_ptr<LocalSettings> SettingsOf(LocalLoadingController& agent) {
    if (!agent.m_LocalSettings) throw common::NullReferenceError("CheckConfigState: LocalSettings is not set");
    return agent.m_LocalSettings;
}

}  // namespace

void CheckConfigState::Init() { FDebug::Log("CheckConfigState: Init"); }

void CheckConfigState::Enter() {
    FDebug::Log("CheckConfigState: Enter");
    LoadConfigAsync().Forget();
}

engine::tasks::Task<> CheckConfigState::LoadConfigAsync() {
    auto keep = SharedFromThis<CheckConfigState>();
    auto* agent = Agent().Get();
    if (!agent) co_return;
    if (SettingsOf(*agent)->EnableRemoteBundles) {
        co_await LoadRemoteConfig();
        if (!Agent()) co_return;
        co_await LoadLocalConfig();
        if (auto* a = Agent().Get()) a->ChangeFSMState<CheckCatalogState>();
    } else {
        FDebug::Log("EnableRemoteBundles is false");
        co_await LoadLocalConfig();
        if (auto* a = Agent().Get()) a->ChangeFSMState<LoadDllState>();
    }
}

engine::tasks::Task<> CheckConfigState::LoadRemoteConfig() {
    FDebug::Log("CheckConfigState: LoadRemoteConfig");
    co_await engine::tasks::NextFrame(engine::Stage::Update);
}

engine::tasks::Task<> CheckConfigState::LoadLocalConfig() {
    auto* agent = Agent().Get();
    if (!agent) co_return;
    LocalAddressableHelper::Default_Url = SettingsOf(*agent)->RemoteDefaultRuntimePrefix;
    co_await LoadLocalResCatalog();
}

engine::tasks::Task<> CheckConfigState::LoadLocalResCatalog() {
    auto keep = SharedFromThis<CheckConfigState>();
    FDebug::Log("CheckConfigState: LoadLocalResCatalog");
    std::string path;
    WebRequest request;
    std::optional<std::string> error;
    try {
        auto* agent = Agent().Get();
        if (!agent) co_return;
        path = fmt::format("{0}/{1}", platform::content::ContentSystem::RuntimePath(),
                           SettingsOf(*agent)->LocalResCatalogName);
        request = WebRequest::Get(path);
        co_await request.Send();
        if (request.Result() != RequestResult::Success) {
            FDebug::LogWarning("failed to load LocalResourceCatalogName, path: " + path + ", error：" + request.Error());
        } else {
            const std::string text = request.Text();
            if (text.empty()) {
                FDebug::LogWarning("failed to load LocalResourceCatalogName, path: " + path +
                                   ", error：" + request.Error());
            } else {
                auto catalog = std::make_shared<LocalResCatalog>(LocalResCatalog::FromJson(text));
                LocalAddressableHelper::SetLocalResourceCatalog(catalog);
                const auto& globals = *Global::Instance().GlobalSettings;
                LocalAddressableHelper::SetRemoteConfig(globals.CDN, globals.VMSVersion);
            }
            FDebug::Log("CheckConfigState: LoadLocalResCatalog, path: " + path + ", json: " + text);
        }
    } catch (const std::exception& e) {
        error = common::FullText(e);
    }
    if (error)
        FDebug::LogWarning(fmt::format("CheckConfigState: LoadLocalResCatalog, path: {0}, error: {1}", path, *error));
    if (request) request.Dispose();
}
