#include "launcher/states/CheckVMSState.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "common/Error.h"
#include "common/JsonPath.h"
#include "common/JsonText.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "gantry/SdkManager.h"
#include "launcher/LocalBiHelper.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/LocalUtility.h"
#include "launcher/states/CheckConfigState.h"
#include "launcher/states/NewVersionState.h"
#include "platform/http/WebRequest.h"

using foundation::Json;
using platform::http::RequestResult;
using platform::http::WebRequest;

namespace {

std::shared_ptr<LocalSettings> SettingsOf(LocalLoadingController& agent) {
    if (!agent.m_LocalSettings) throw foundation::NullReferenceError("CheckVMSState: LocalSettings is not set");
    return agent.m_LocalSettings;
}

SdkManager& Facade() {
    auto* sdk = SdkManager::Instance();
    if (!sdk) throw foundation::NullReferenceError("CheckVMSState: no SdkManager is installed");
    return *sdk;
}

// A JSON object from text; anything else is an InvalidDataError.
Json ParseObject(const std::string& text) {
    Json json;
    try {
        json = common::ParseJson<Json>(text);
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number too large for a double.
        throw foundation::InvalidDataError(std::string("not JSON: ") + e.what());
    }
    if (!json.is_object()) throw foundation::InvalidDataError("not a JSON object: " + text);
    return json;
}

// Our web client reads paths and file:// URLs as local files: service addresses must be http(s).
bool IsHttpUrl(const std::string& url) {
    auto starts = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

WebRequest Bounded(WebRequest request, const LocalSettings& settings) {
    request.SetTimeout(settings.VMSRequestTimeoutSeconds);
    return request;
}

void Release(WebRequest& request) {
    if (request) request.Dispose();
}

}  // namespace

void CheckVMSState::Init() { FDebug::Log("CheckVMSState: Init"); }

void CheckVMSState::Enter() {
    FDebug::Log("CheckVMSState: Enter");
    CheckVMSAsync().Forget();
}

engine::tasks::Task<> CheckVMSState::CheckVMSAsync() {
    auto keep = SharedFromThis<CheckVMSState>();
    auto* agent = Agent().Get();
    if (!agent) co_return;
    auto settings = SettingsOf(*agent);

    if (!settings->EnableRemoteBundles) {
        FDebug::Log("EnableRemoteBundles is false");
        co_await SetSimulateGlobal();
        if (auto* a = Agent().Get()) a->ChangeFSMState<CheckConfigState>();
        co_return;
    }

    int tryCount = 0;
    std::string lastError;
    bool success = false;
    while (tryCount < kMaxTries) {
        std::optional<std::string> error = co_await SetConfigFromVMS();
        if (!Agent()) co_return;
        success = !error || error->empty();
        if (success) break;
        lastError = *error;
        const bool cancelled = co_await engine::tasks::Delay(kRetryDelayMs, false, engine::Stage::Update,
                                                             engine::tasks::DestroyToken(*Agent().Get()))
                                   .OrCancelled();
        if (cancelled || !Agent()) co_return;
        ++tryCount;
    }
    if (!success) {
        engine::Log::Warning(fmt::format("get remote config with error result, {0}:{1}", tryCount, lastError));
        co_return;
    }

    if (m_ResCode) {
        switch (*m_ResCode) {
            case 0:
                FDebug::Log("无更新");
                break;
            case 1:
                FDebug::Log("需热更");
                break;
            case 2:
                FDebug::Log("需强更");
                Agent()->ChangeFSMState<NewVersionState>();
                co_return;
            default:
                break;
        }
    }
    Agent()->ChangeFSMState<CheckConfigState>();
}

engine::tasks::Task<std::optional<std::string>> CheckVMSState::SetConfigFromVMS() {
    auto keep = SharedFromThis<CheckVMSState>();
    std::optional<std::string> result;
    auto fail = [&result](std::string error) {
        engine::Log::Warning(error);
        result = std::move(error);
    };

    WebRequest fileRequest;
    WebRequest vmsRequest;
    std::string vmsUrl;
    std::string postData;
    bool atService = false;  // steps that talk to the service, whose exceptions carry its address and body
    std::optional<std::string> exception;
    try {
        auto* agent = Agent().Get();
        if (!agent) co_return std::nullopt;
        auto settings = SettingsOf(*agent);

        std::string address = fmt::format("{0}/{1}", engine::App::PackagedAssetsPath(), settings->VMSConfigName);
        if (settings->EnableExternalVMS) {
            std::string external =
                fmt::format("{0}/{1}", engine::App::PersistentDataPath(), settings->ExternalVMSConfigUri);
            std::error_code ec;
            std::optional<std::string> uri;
            if (std::filesystem::exists(external, ec) && LocalUtility::Path::GetFileUri(external, uri)) address = *uri;
        }

        engine::Log::Info("Get resversion: url = " + address);
        fileRequest = Bounded(WebRequest::Get(address), *settings);
        co_await fileRequest.Send();
        if (!Agent()) {
            Release(fileRequest);
            co_return std::nullopt;
        }
        if (fileRequest.Result() != RequestResult::Success) {
            fail(fmt::format("Get resversion config failed. filePath = {0}, result = {1}, responseCode = {2}, error = {3}",
                             address, platform::http::ToString(fileRequest.Result()), fileRequest.ResponseCode(),
                             fileRequest.Error()));
            Release(fileRequest);
            co_return result;
        }
        const std::string text = fileRequest.Text();
        engine::Log::Info("local config: " + text);
        if (text.empty()) {
            fail("Invalid resversion config. filePath = " + address + ", versionJson = " + text);
            Release(fileRequest);
            co_return result;
        }

        const Json file = ParseObject(text);
        const auto buildVersion = foundation::SelectString(file, "$.BUILD_VERSION");
        const auto vmsBase = foundation::SelectString(file, "$.VMS_URL");
        const auto upgradePathValue = foundation::SelectString(file, "$.UPGRADE_PATH");
        [[maybe_unused]] const auto game = foundation::SelectString(file, "$.GAME");
        const auto platform = foundation::SelectString(file, "$.PLATFORM");
        [[maybe_unused]] const auto noticeUrl = foundation::SelectString(file, "$.NOTICE_URL");

        auto globalSettings = Global::Instance().GlobalSettings;
        Facade().SetPlatformId(platform.value_or(""));
        globalSettings->BuildVersion = buildVersion;

        const std::string upgradePath = upgradePathValue.value_or("");
        vmsUrl = vmsBase.value_or("") + "/v1/check";
        Json body = Json::object();
        body["upgradePath"] = upgradePathValue ? Json(*upgradePathValue) : Json(nullptr);
        body["currentVersion"] = buildVersion ? Json(*buildVersion) : Json(nullptr);
        body["privilege"] = 0;
        postData = body.dump();

        if (!settings->EnableVMS) {
            FDebug::Log("VMS is disabled, using local version config instead.");
            const auto global = foundation::SelectString(file, "$.urls.global");
            const auto cdn = foundation::SelectString(file, "$.urls.cdn");
            const auto onlineVersion = foundation::SelectString(file, "$.onlineVersion");
            globalSettings->GlobalUrl = global;
            globalSettings->CDN = cdn;
            globalSettings->VMSVersion = onlineVersion;
            engine::Log::Info("cdn url = " + cdn.value_or("") + ", global url = " + global.value_or("") +
                              ", version = " + onlineVersion.value_or(""));
            Release(fileRequest);
            co_return result;
        }

        atService = true;
        vmsRequest = Bounded(WebRequest::Post(vmsUrl, postData, "application/json"), *settings);
        co_await vmsRequest.Send();
        if (!Agent()) {
            Release(vmsRequest);
            Release(fileRequest);
            co_return std::nullopt;
        }
        if (vmsRequest.Result() != RequestResult::Success) {
            fail(fmt::format("Request vms failed. vmsUrl = {0}, result = {1}, responseCode = {2}, error = {3}", vmsUrl,
                             platform::http::ToString(vmsRequest.Result()), vmsRequest.ResponseCode(),
                             vmsRequest.Error()));
            Release(vmsRequest);
            Release(fileRequest);
            co_return result;
        }
        const std::string answerText = vmsRequest.Text();
        engine::Log::Info("vms response " + answerText);
        const Json answer = ParseObject(answerText);
        const Json* resCode = foundation::SelectToken(answer, "$.resCode");
        if (!resCode || resCode->is_null()) {
            m_ResCode.reset();
        } else if (resCode->is_number_integer() && resCode->get<std::int64_t>() >= INT32_MIN &&
                   resCode->get<std::int64_t>() <= INT32_MAX) {
            m_ResCode = static_cast<std::int32_t>(resCode->get<std::int64_t>());
        } else {
            throw foundation::InvalidDataError("\"resCode\" is not a 32-bit integer: " + resCode->dump());
        }
        const auto cdn = foundation::SelectString(answer, "$.urls.cdn");
        const auto global = foundation::SelectString(answer, "$.urls.global");
        const auto onlineVersion = foundation::SelectString(answer, "$.onlineVersion");
        if (!cdn || !global || !IsHttpUrl(*cdn) || !IsHttpUrl(*global)) {
            fail(fmt::format("Invalid vms response json. vmsUrl = {0}, postData = {1}, vmsResponse = {2}", vmsUrl,
                             postData, answerText));
            Release(vmsRequest);
            Release(fileRequest);
            co_return result;
        }

        Facade().SetGlobalUrl(*global);
        if (const auto cluster = foundation::SelectString(answer, "$.cluster_name")) {
            engine::Preferences::SetString(LocalBiHelper::LocalBiPlaytformKey, *cluster);
            Facade().SetPlatformId(*cluster);
            FDebug::Log(std::string(TAG) + " SetConfigFromVMS LocalBiPlatform: " + *cluster);
        } else {
            // No assigned platform: the stored preference and the file's platform id stay.
            FDebug::LogWarning(std::string(TAG) + " SetConfigFromVMS cluster_name not found in vms response");
        }
        atService = false;

        Release(vmsRequest);
        Release(fileRequest);
        const std::string contentAddress = *cdn + "resources/" + upgradePath;
        engine::Log::Info("cdn url = " + contentAddress + ", version = " + onlineVersion.value_or(""));
        globalSettings->GlobalUrl = *global;
        globalSettings->CDN = contentAddress;
        globalSettings->VMSVersion = onlineVersion;
    } catch (const std::exception& e) {
        exception = foundation::FullText(e);
    }
    if (exception) {
        if (atService) {
            fail(fmt::format("Request vms exception. vmsUrl = {0}, postData = {1}, exception：{2}", vmsUrl, postData,
                             *exception));
        } else {
            fail(fmt::format("Load reversion and request vms exception. exception：{0}", *exception));
        }
        Release(vmsRequest);
        Release(fileRequest);
    }
    co_return result;
}

engine::tasks::Task<> CheckVMSState::SetSimulateGlobal() {
    auto keep = SharedFromThis<CheckVMSState>();
    auto* agent = Agent().Get();
    if (!agent) co_return;
    auto settings = SettingsOf(*agent);
    auto globalSettings = Global::Instance().GlobalSettings;
    if (globalSettings->GlobalUrl && !globalSettings->GlobalUrl->empty()) co_return;

    const std::string address =
        fmt::format("{0}/{1}", engine::App::PackagedAssetsPath(), settings->ExternalVMSConfigUri);
    FDebug::Log("resversionPath: " + address);
    WebRequest request = Bounded(WebRequest::Get(address), *settings);
    co_await request.Send();
    if (!Agent()) {
        Release(request);
        co_return;
    }
    if (request.Result() != RequestResult::Success) {
        engine::Log::Error("Failed to load resversion.json: " + request.Error());
        Release(request);
        co_return;
    }

    Json file;
    try {
        file = ParseObject(request.Text());
    } catch (const std::exception& e) {
        // The global settings stay as they are; the launcher goes on.
        engine::Log::Error(std::string("Failed to load resversion.json: ") + e.what());
        Release(request);
        co_return;
    }
    const auto global = foundation::SelectString(file, "$.urls.global");
    const auto cdn = foundation::SelectString(file, "$.urls.cdn");
    const auto onlineVersion = foundation::SelectString(file, "$.onlineVersion");
    globalSettings->GlobalUrl = global;
    globalSettings->CDN = cdn;
    globalSettings->VMSVersion = onlineVersion;
    FDebug::Log("Simulate GlobalUrl: " + global.value_or("") + ", CDN: " + cdn.value_or("") +
                ", VMSVersion: " + onlineVersion.value_or(""));

    bool platformStored = false;
    if (const auto platform = foundation::SelectString(file, "$.PLATFORM")) {
        try {
            SdkManager& sdk = Facade();
            engine::Preferences::SetString(LocalBiHelper::LocalBiPlaytformKey, *platform);
            sdk.SetPlatformId(*platform);
            FDebug::Log(std::string(TAG) + " Simulate LocalBiPlatform: " + *platform);
            platformStored = true;
        } catch (const std::exception&) {
            platformStored = false;
        }
    }
    if (!platformStored) FDebug::LogWarning(std::string(TAG) + " Simulate LocalBiPlatform PLATFORM not found in VMSConfig");

    Release(request);
    co_await engine::tasks::Yield(engine::Stage::Update);
}
