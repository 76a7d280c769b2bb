#include "launcher/LocalBiHelper.h"

#include <filesystem>
#include <string>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "engine/tasks/Combinators.h"
#include "foundation/FDebug.h"
#include "common/JsonPath.h"
#include "common/JsonText.h"
#include "common/Error.h"
#include "gantry/SdkManager.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalUtility.h"
#include "platform/http/WebRequest.h"

namespace {
LocalBiHelper::Handler& OnLocalBiEvent() {
    static LocalBiHelper::Handler handler;
    return handler;
}
}  // namespace

void LocalBiHelper::Init(std::function<void(const std::string&)> onComplete) {
    OnLocalBiEvent() = nullptr;
    OnLocalBiEvent() = &LocalBiHelper::OnLocalBiEventInvoke;
    InitBiPlatform(std::move(onComplete)).Forget();
}

void LocalBiHelper::TrackEvent(LocalBiEvent biEvent, const std::any& data) {
    auto handler = OnLocalBiEvent();
    if (handler) handler(biEvent, data);
}

void LocalBiHelper::Dispose() { OnLocalBiEvent() = nullptr; }

void LocalBiHelper::OnLocalBiEventInvoke(LocalBiEvent biEvent, const std::any&) {
    auto* sdk = SdkManager::Instance();
    if (!sdk) throw common::NullReferenceError("LocalBiHelper: no SdkManager is installed");
    sdk->TDTrack_ClientGuildStep(static_cast<std::int32_t>(biEvent), "", 0);
}

engine::tasks::Task<> LocalBiHelper::InitBiPlatform(std::function<void(const std::string&)> onComplete) {
    if (engine::Preferences::HasKey(LocalBiPlaytformKey)) {
        FDebug::Log(std::string(TAG) + " Found stored LocalBiPlatform");
        std::string stored = engine::Preferences::GetString(LocalBiPlaytformKey);
        FDebug::Log(std::string(TAG) + " Stored LocalBiPlatform: " + stored);
        if (onComplete) onComplete(stored.empty() ? std::string(LocalBiPlatformDefaultValue) : stored);
        co_return;
    }
    auto lookup = co_await engine::tasks::WithTimeout(GetLocalBiPlatformValue(), kLookupTimeoutMs);
    if (lookup.timedOut)
        FDebug::LogWarning(FDebug::Format("{0} GetLocalBiPlatformValue timeout, using default value.", TAG));
    std::string value = LocalBiPlatformDefaultValue;
    if (!lookup.timedOut && lookup.value && *lookup.value && !(*lookup.value)->empty()) value = **lookup.value;
    engine::Preferences::SetString(LocalBiPlaytformKey, value);
    if (onComplete) onComplete(value);
}

engine::tasks::Task<std::optional<std::string>> LocalBiHelper::GetLocalBiPlatformValue() {
    const std::string def = LocalBiPlatformDefaultValue;
    FDebug::Log("[LocalBiHelper] GetLocalBiPlatformValue From VMSConfig (resversion)");
    auto* controller = engine::Scenes::FindFirst<LocalLoadingController>();
    auto* settings = controller ? controller->LocalSettings() : nullptr;
    if (!settings) {
        FDebug::LogWarning("[LocalBiHelper] LocalSettings not found.");
        co_return def;
    }
    std::string path = engine::App::PackagedAssetsPath() + "/" + settings->VMSConfigName;
    if (settings->EnableExternalVMS) {
        std::string external = engine::App::PersistentDataPath() + "/" + settings->ExternalVMSConfigUri;
        std::error_code ec;
        std::optional<std::string> uri;
        if (std::filesystem::exists(external, ec) && LocalUtility::Path::GetFileUri(external, uri)) path = *uri;
    }
    engine::Log::Info("[LocalBiHelper] Get resversion: url = " + path);

    std::optional<std::string> result;
    std::optional<std::string> failure;
    platform::http::WebRequest request;
    try {
        request = platform::http::WebRequest::Get(path);
        co_await request.Send();
        if (request.Result() == platform::http::RequestResult::Success) {
            std::string text = request.Text();
            engine::Log::Info("[LocalBiHelper] local config: " + text);
            if (text.empty()) {
                engine::Log::Warning("[LocalBiHelper] Invalid resversion config. filePath = " + path +
                                     ", versionJson = " + text);
                result = def;
            } else {
                auto json = common::ParseJson<common::Json>(text);
                if (!json.is_object())
                    throw common::InvalidDataError("resversion config is not a JSON object");
                result = common::SelectString(json, "$.PLATFORM");
            }
        } else {
            engine::Log::Warning(FDebug::Format(
                "{0} Get resversion config failed. filePath = {1}, result = {2}, responseCode = {3}, error = {4}",
                TAG, path, platform::http::ToString(request.Result()), request.ResponseCode(), request.Error()));
            result = def;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (request) request.Dispose();
    if (failure) {
        engine::Log::Error("[LocalBiHelper] Error reading resversion config: " + *failure);
        co_return def;
    }
    co_return result;
}
