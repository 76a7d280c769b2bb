#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/SafeName.h"

using namespace common;

namespace {

TEST(SafeName, EachRuleRefusesWhatItMust) {
    const NameRule portable{.maxLength = 200, .portableOnly = true, .leadingDot = false};
    const NameRule module{.maxLength = 128, .portableOnly = true, .leadingDot = true};
    const NameRule plain{.portableOnly = false};
    struct Case {
        std::string name;
        bool portableOk, moduleOk, plainOk;
    };
    const std::vector<Case> cases = {
        {"Main.bundle", true, true, true},
        {"a-b_c.9", true, true, true},
        {"", false, false, false},
        {".", false, false, false},
        {"..", false, false, false},
        {".hidden", false, true, true},
        {"a/b", false, false, false},
        {"a\\b", false, false, false},
        {std::string("a\0b", 3), false, false, false},
        {"/abs", false, false, false},
        {"with space", false, false, true},
        {"\xE4\xB8\xAD", false, false, true},
        {std::string(128, 'a'), true, true, true},
        {std::string(129, 'a'), true, false, true},
        {std::string(201, 'a'), false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeName(c.name, portable), c.portableOk) << c.name;
        EXPECT_EQ(IsSafeName(c.name, module), c.moduleOk) << c.name;
        EXPECT_EQ(IsSafeName(c.name, plain), c.plainOk) << c.name;
    }
}

TEST(SafeName, RelativePathsStayInsideTheirFolder) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"debug.json", "debug.json"},
        {"sub/./x.json", "sub/x.json"},
        {"a/../b", "b"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"a/..", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {std::string("x\0/../../y", 10), std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeRelativePath(in), out) << in;
}

}  // namespace
