#include "kovasdk/config/ModuleConfig.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "engine/Settings.h"
#include "support/LogCapture.h"
#include "ModuleFixture.h"

using KovaSDK::Config::ModuleConfig;

namespace {

class ModuleConfigTest : public modules_test::ModuleFixture {};

TEST_F(ModuleConfigTest, ReadsEntriesWithDefaultsCaseInsensitiveKeysAndParamsAsJson) {
    Configure(R"({
        "Analytics": [{"name": "ThinkingData", "params": {"instances": [{"app_id": "a"}], "z": 1, "a": null}}],
        "Billing": [{"NAME": "GoogleBilling", "Paths": ["x/y"], "assemblydefinition": "GameMain"}, null],
        "Share": null,
        "Unknown": 5
    })");
    auto module = ModuleConfig::Load();
    ASSERT_TRUE(module);

    ASSERT_TRUE(module->Analytics && module->Analytics->size() == 1);
    const auto& td = *module->Analytics->at(0);
    EXPECT_EQ(td.Name, "ThinkingData");
    EXPECT_EQ(td.AssemblyDefinition, "Tessera");
    EXPECT_TRUE(td.Paths.empty());
    // Kept as given, member order included.
    EXPECT_EQ(td.Params.dump(), R"({"instances":[{"app_id":"a"}],"z":1,"a":null})");

    ASSERT_TRUE(module->Billing && module->Billing->size() == 2);
    const auto& google = *module->Billing->at(0);
    EXPECT_EQ(google.Name, "GoogleBilling");
    EXPECT_EQ(google.Paths, std::vector<std::string>{"x/y"});
    EXPECT_EQ(google.AssemblyDefinition, "GameMain");
    EXPECT_EQ(google.Params, nlohmann::ordered_json::object());
    EXPECT_FALSE(module->Billing->at(1)) << "a null entry stays absent";

    EXPECT_FALSE(module->Share) << "a null list stays absent";
    ASSERT_TRUE(module->Mediation);
    EXPECT_TRUE(module->Mediation->empty()) << "an absent key is an empty list";
}

TEST_F(ModuleConfigTest, ExactKeyWinsAndAnEntryWithoutNameHasNone) {
    Configure(R"({"Billing": [{"NAME": "Other", "name": "Exact"}, {}]})");
    auto module = ModuleConfig::Load();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Billing->at(0)->Name, "Exact");
    EXPECT_FALSE(module->Billing->at(1)->Name);
}

TEST_F(ModuleConfigTest, MissingResourceLogsAndGivesNone) {
    testsupport::LogCapture log;
    EXPECT_FALSE(ModuleConfig::Load());
    EXPECT_FALSE(ModuleConfig::Load(std::string("Other")));
    EXPECT_EQ(log.Texts(engine::LogType::Error),
              (std::vector<std::string>{"Configuration file not found from Resource/ModuleConfigOverseasAndroid ",
                                        "Configuration file not found from Resource/Other "}));
}

TEST_F(ModuleConfigTest, LoadsTheNamedResourceAndRereadsEveryCall) {
    Configure(R"({"Billing": [{"name": "A"}]})", "Other");
    EXPECT_EQ(ModuleConfig::Load(std::string("Other"))->Billing->at(0)->Name, "A");
    Configure(R"({"Billing": [{"name": "B"}]})", "Other");
    EXPECT_EQ(ModuleConfig::Load(std::string("Other"))->Billing->at(0)->Name, "B");
}

TEST_F(ModuleConfigTest, BrokenTextOrWrongTypesAreReadingErrors) {
    struct Case {
        const char* name;
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"not JSON", R"({"Billing": [)", ""},
        {"list of the wrong type", R"({"Billing": "GoogleBilling"})", "Billing"},
        {"name of the wrong type", R"({"Billing": [{"name": 3}]})", "Billing[0].name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.text);
        try {
            ModuleConfig::Load();
            ADD_FAILURE() << "no error";
        } catch (const engine::SettingsError& error) {
            EXPECT_EQ(error.Key(), c.key);
            EXPECT_EQ(error.Asset(), "ModuleConfigOverseasAndroid");
        }
    }
}

TEST_F(ModuleConfigTest, GetAgentSearchesEveryModuleInDeclarationOrderByExactName) {
    // "Billing" comes first in the text, "Analytics" first in declaration order.
    Configure(R"({
        "Billing": [{"name": "Twice", "AssemblyDefinition": "FromBilling"}],
        "Mediation": [{"name": "AdMob"}, {"name": "Adjust", "params": {"app_token": "t"}}],
        "Analytics": [{"name": "Twice", "AssemblyDefinition": "FromAnalytics"}]
    })");
    EXPECT_EQ(ModuleConfig::GetAgent("Adjust").Params["app_token"], "t");
    EXPECT_EQ(ModuleConfig::GetAgent("Twice").AssemblyDefinition, "FromAnalytics");
    try {
        ModuleConfig::GetAgent("adjust");
        ADD_FAILURE() << "no error";
    } catch (const foundation::InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "could not found enabled agent config by name adjust");
    }
}

TEST_F(ModuleConfigTest, GetAgentFailsOnMissingResourceAndOnNullsOnTheWay) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* message;
    };
    const Case cases[] = {
        {"no resource", std::nullopt, "ModuleConfigOverseasAndroid not loaded"},
        {"null list before the entry", R"({"Attribution": null, "Billing": [{"name": "X"}]})",
         "Attribution list is null"},
        {"null entry before the entry", R"({"Billing": [{"name": "Y"}, null, {"name": "X"}]})",
         "Billing entry 2 is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.text);
        try {
            ModuleConfig::GetAgent("X");
            ADD_FAILURE() << "no error";
        } catch (const foundation::NullReferenceError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // A null that comes after the entry is never reached.
    Configure(R"({"Analytics": [{"name": "X"}], "Billing": null})");
    EXPECT_EQ(ModuleConfig::GetAgent("X").Name, "X");
}

struct Settings {
    std::optional<std::string> AppToken;
    bool IsSandbox = false;
};
LANTERN_SETTINGS(Settings, AppToken, IsSandbox)

TEST_F(ModuleConfigTest, ReadParamsUsesTheSameReadingRules) {
    Configure(R"({"Attribution": [{"name": "Adjust", "params": {"APPTOKEN": "tok", "other": 1}}]})");
    auto settings = ModuleConfig::ReadParams<Settings>(ModuleConfig::GetAgent("Adjust"));
    EXPECT_EQ(settings.AppToken, "tok");
    EXPECT_FALSE(settings.IsSandbox);
}

}  // namespace
