#pragma once
// Builds a content set from a manifest: bundles, catalog, settings and LocalResCatalog.json for the
// app's runtime path, and the remote bundles and versioned catalogs for the CDN folder.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/content/Catalog.h"

namespace platform::content {

struct BuildOptions {
    std::string manifestPath;
    std::string outDir;
    std::string version;
    std::string remotePrefix;            // placeholder prefix of remote load paths
    std::string platformFolder = "Android";
    std::optional<std::string> signingKeyPem;  // Ed25519 private key: sign catalogs, put the public key in settings
    std::map<std::string, std::string> vars;   // ${NAME} in manifest file paths
};

struct BuildResult {
    Catalog catalog;
    std::string runtimeDir;  // <out>/runtime
    std::string cdnDir;      // <out>/cdn/<platform>
    std::string catalogHash;
};

// Throws FormatError for a bad manifest, ContentError for unreadable input or unwritable output.
BuildResult BuildContent(const BuildOptions& options);

// Writes <base>.key (private, mode 0600) and <base>.pub (base64 public key); returns the public key.
std::string WriteSigningKey(const std::string& basePath);

}  // namespace platform::content
