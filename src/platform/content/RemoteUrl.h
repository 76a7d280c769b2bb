#pragma once
// Maps a catalog's remote address onto a content server: the part after the catalog's remote prefix is appended
// to the server's base, and catalog files (.hash, .json) get the content version before their extension
// (catalog.hash -> catalog_<version>.hash), as the CDN folder names them. Thread: any.
#include <optional>
#include <string>
#include <string_view>

namespace platform::content {

// nullopt when url does not start with prefix (it then stays as it is).
std::optional<std::string> MapRemoteUrl(std::string_view url, std::string_view prefix, std::string_view base,
                                        std::string_view version);

}  // namespace platform::content
