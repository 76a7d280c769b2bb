#pragma once
// A packaged resources folder holding the module configuration for one test.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/PackagedResources.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace modules_test {

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override { engine::PackagedResources::SetResourcesPath(resources_.Str()); }
    void TearDown() override { engine::PackagedResources::SetResourcesPath(""); }

    // Writes the configuration text (none: removes it).
    void Configure(const std::optional<std::string>& text, const std::string& name = "ModuleConfigOverseasAndroid") {
        const auto path = resources_.Path() / (name + ".json");
        if (text)
            testsupport::WriteBytes(path, *text);
        else
            std::filesystem::remove(path);
    }

    testsupport::TempDir resources_;
};

}  // namespace modules_test
