#pragma once
// The content redirection of the launcher and the game: a request hook that moves content requests from the
// catalogs' placeholder prefix (Default_Url) onto the content address with a platform folder (s_Url) and the
// online version in catalog file names, a location hook that serves the bundles of LocalResCatalog.json from
// the package, and a failure hook that writes each failed content operation to the engine log.
//
//   LocalAddressableHelper::Default_Url = settings.RemoteDefaultRuntimePrefix;
//   LocalAddressableHelper::SetRemoteConfig(globals.CDN, globals.VMSVersion);   // installs the three hooks
//   // P/catalog_main.hash -> <CDN>/Android/catalog_main_<V>.hash, P/x.bundle -> <CDN>/Android/x.bundle
//
// Threads: main thread only; the content system calls the hooks there. The fields live for the process.
#include <memory>
#include <optional>
#include <string>

#include "launcher/LocalResCatalog.h"
#include "platform/content/ContentSystem.h"

namespace platform::http {
class WebRequest;
}

class LocalAddressableHelperTest;

class LocalAddressableHelper {
public:
    static std::optional<std::string> Default_Url;

    // Logs the address, sets s_Url (uri + "/Android", "/iOS" on an iPhone; no uri counts as "") and s_Version,
    // and installs the three hooks in the content system, replacing those installed before.
    static void SetRemoteConfig(const std::optional<std::string>& uri, const std::optional<std::string>& version);
    static void SetDefaultUrl(const std::optional<std::string>& url) { Default_Url = url; }
    static std::optional<std::string> GetOnlineVersion() { return s_Version; }
    static void SetLocalResourceCatalog(std::shared_ptr<LocalResCatalog> catalog) { s_LocalResCatalog = std::move(catalog); }

    // Back to the start values; the content system's hooks are not touched.
    static void ResetForTesting();

private:
    friend class ::LocalAddressableHelperTest;

    static void EditWebRequestURL(platform::http::WebRequest& request);
    static std::string InternalIdTransformFunc(const platform::content::Location& location);
    static void CustomExceptionHandler(const platform::content::OperationHandle& handle, std::exception_ptr exception);

    static std::optional<std::string> s_Url;
    static std::optional<std::string> s_Version;
    static std::shared_ptr<LocalResCatalog> s_LocalResCatalog;
};
