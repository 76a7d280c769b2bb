#include "platform/content/RemoteUrl.h"

namespace platform::content {

std::optional<std::string> MapRemoteUrl(std::string_view url, std::string_view prefix, std::string_view base,
                                        std::string_view version) {
    if (!url.starts_with(prefix)) return std::nullopt;
    std::string mapped = std::string(base) + std::string(url.substr(prefix.size()));
    if (mapped.ends_with(".hash") || mapped.ends_with(".json")) {
        auto dot = mapped.rfind('.');
        mapped.insert(dot, "_" + std::string(version));
    }
    return mapped;
}

}  // namespace platform::content
