#include "launcher/LocalAddressableHelper.h"

#include <string_view>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "foundation/FDebug.h"
#include "platform/http/WebRequest.h"

using platform::content::ContentSystem;

std::optional<std::string> LocalAddressableHelper::Default_Url;
std::optional<std::string> LocalAddressableHelper::s_Url;
std::optional<std::string> LocalAddressableHelper::s_Version = std::string();
std::shared_ptr<LocalResCatalog> LocalAddressableHelper::s_LocalResCatalog;

namespace {

bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Every occurrence of from (not empty), left to right, without looking into what was put in.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(text, at, hit - at).append(to);
    return out.append(text, at);
}

}  // namespace

void LocalAddressableHelper::SetRemoteConfig(const std::optional<std::string>& uri,
                                             const std::optional<std::string>& version) {
    FDebug::Log("SetRemoteConfig: CDN_URL = " + uri.value_or("") + "  version = " + version.value_or(""));
    const char* folder = engine::App::Platform() == engine::RuntimePlatform::IPhonePlayer ? "/iOS" : "/Android";
    std::string platformUri = uri.value_or("") + folder;
    FDebug::Log("SetRemoteConfig: platformUri = " + platformUri);
    s_Url = platformUri;
    s_Version = version;
    ContentSystem::SetRequestHook(&LocalAddressableHelper::EditWebRequestURL);
    ContentSystem::SetLocationHook(&LocalAddressableHelper::InternalIdTransformFunc);
    ContentSystem::SetFailureHook(&LocalAddressableHelper::CustomExceptionHandler);
}

void LocalAddressableHelper::ResetForTesting() {
    Default_Url.reset();
    s_Url.reset();
    s_Version = std::string();
    s_LocalResCatalog.reset();
}

void LocalAddressableHelper::EditWebRequestURL(platform::http::WebRequest& request) {
    std::string url = request.Url();
    FDebug::Log("EditWebRequestURL: addressable request url = " + url + ", s_Url = " + s_Url.value_or(""));
    if (Empty(s_Url) || StartsWith(url, *s_Url) || Empty(Default_Url)) return;
    if (StartsWith(url, *Default_Url)) {
        url = ReplaceAll(url, *Default_Url, *s_Url);
        if ((url.ends_with(".hash") || url.ends_with(".json")) && !Empty(s_Version)) {
            const auto dot = url.rfind('.');
            url = fmt::format("{0}_{1}{2}", url.substr(0, dot), *s_Version, url.substr(dot));
        }
    }
    request.SetUrl(url);
    FDebug::Log("addressable res_url = " + request.Url());
}

std::string LocalAddressableHelper::InternalIdTransformFunc(const platform::content::Location& location) {
    LocalResCatalog::BundleEntry entry;
    if (s_LocalResCatalog && s_LocalResCatalog->TryGetValue(location.primaryKey, entry))
        return fmt::format("{0}/{1}", ContentSystem::RuntimePath(), entry.RuntimePath.value_or(""));
    return location.internalId;
}

void LocalAddressableHelper::CustomExceptionHandler(const platform::content::OperationHandle& handle,
                                                    std::exception_ptr exception) {
    engine::Log::Error(fmt::format("Addressabls exception, handle:{0}, exception:{1}", handle.ToString(),
                                   common::FullText(exception)));
}
