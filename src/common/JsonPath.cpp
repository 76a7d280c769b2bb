#include "common/JsonPath.h"

#include <charconv>
#include <variant>
#include <vector>

#include "common/Error.h"

namespace common {
namespace {

using Step = std::variant<std::string, std::size_t>;

[[noreturn]] void Malformed(std::string_view path, std::string_view why) {
    throw InvalidDataError("Invalid JSON path \"" + std::string(path) + "\": " + std::string(why));
}

std::vector<Step> Parse(std::string_view path) {
    if (path.empty() || path[0] != '$') Malformed(path, "must start with '$'");
    std::vector<Step> steps;
    std::size_t i = 1;
    while (i < path.size()) {
        if (path[i] == '.') {
            const std::size_t start = ++i;
            while (i < path.size() && path[i] != '.' && path[i] != '[') ++i;
            if (i == start) Malformed(path, "empty member name");
            steps.emplace_back(std::string(path.substr(start, i - start)));
        } else if (path[i] == '[') {
            ++i;
            if (i < path.size() && (path[i] == '\'' || path[i] == '"')) {
                const char quote = path[i++];
                const std::size_t end = path.find(quote, i);
                if (end == std::string_view::npos || end + 1 >= path.size() || path[end + 1] != ']') {
                    Malformed(path, "unterminated quoted name");
                }
                steps.emplace_back(std::string(path.substr(i, end - i)));
                i = end + 2;
            } else {
                const std::size_t end = path.find(']', i);
                if (end == std::string_view::npos || end == i) Malformed(path, "bad index");
                std::size_t index = 0;
                const auto* first = path.data() + i;
                const auto* last = path.data() + end;
                auto [ptr, ec] = std::from_chars(first, last, index);
                if (ec != std::errc() || ptr != last) Malformed(path, "bad index");
                steps.emplace_back(index);
                i = end + 1;
            }
        } else {
            Malformed(path, "expected '.' or '['");
        }
    }
    return steps;
}

template <typename J>
J* Walk(J& root, std::string_view path) {
    J* node = &root;
    for (const Step& step : Parse(path)) {
        if (const auto* name = std::get_if<std::string>(&step)) {
            if (!node->is_object()) return nullptr;
            auto it = node->find(*name);
            if (it == node->end()) return nullptr;
            node = &*it;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (!node->is_array() || index >= node->size()) return nullptr;
            node = &(*node)[index];
        }
    }
    return node;
}

}  // namespace

const Json* SelectToken(const Json& root, std::string_view path) { return Walk(root, path); }
Json* SelectToken(Json& root, std::string_view path) { return Walk(root, path); }

std::optional<Json> SelectValue(const Json& root, std::string_view path) {
    const Json* v = SelectToken(root, path);
    if (v == nullptr) return std::nullopt;
    return *v;
}

std::optional<std::string> SelectString(const Json& root, std::string_view path) {
    const Json* v = SelectToken(root, path);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    return v->dump();
}

}  // namespace common
