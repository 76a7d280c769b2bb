#include "common/SafeName.h"

#include <filesystem>

namespace common {

bool IsSafeName(std::string_view name, const NameRule& rule) {
    if (name.empty() || name == "." || name == ".." || name.size() > rule.maxLength) return false;
    if (!rule.leadingDot && name.front() == '.') return false;
    for (char c : name) {
        bool ok = rule.portableOnly ? (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                          c == '.' || c == '_' || c == '-'
                                    : c != '/' && c != '\\' && c != '\0';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> SafeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path p(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
    p = p.lexically_normal();
    // Normalising leaves ".." only at the front.
    if (p.empty() || p == "." || *p.begin() == "..") return std::nullopt;
    return p.string();
}

}  // namespace common
