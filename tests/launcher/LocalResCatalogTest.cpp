// Reading the packaged bundle list: text that is not JSON of the right shape is an InvalidDataError.
#include <gtest/gtest.h>

#include <string>

#include "common/Error.h"
#include "launcher/LocalResCatalog.h"
#include "support/Files.h"

// Gives LocalResCatalog::FromJson six unusable texts, each of which must end in an
// InvalidDataError with the class name in front, then one good list that must be readable by key.
TEST(LocalResCatalog, TextThatIsNotAListOfEntriesIsInvalidData) {
    const std::string cases[] = {
        testsupport::ReadBytes(std::string(LANTERN_TEST_FIXTURES) + "/local-res-catalog-number-overflow.json"),
        R"({"Entries": [{"PrimaryKey": "a", "RuntimePath": 1e400}]})",
        R"({"Entries": [)",
        R"([])",
        R"({"Entries": {}})",
        R"({"Entries": [{"PrimaryKey": 5}]})",
    };
    for (const auto& text : cases) {
        try {
            (void)LocalResCatalog::FromJson(text);
            ADD_FAILURE() << "read " << text;
        } catch (const common::InvalidDataError& e) {
            // With start position 0, rfind can match only at the beginning, so this is a prefix
            // test.
            EXPECT_EQ(std::string(e.what()).rfind("LocalResCatalog: ", 0), 0u) << e.what();
        }
    }
    // Without this case a reader that refused everything would pass.
    auto read = LocalResCatalog::FromJson(R"({"Entries": [{"PrimaryKey": "a.bundle", "RuntimePath": "a.bundle"}]})");
    LocalResCatalog::BundleEntry entry;
    ASSERT_TRUE(read.TryGetValue("a.bundle", entry));
    EXPECT_EQ(entry.RuntimePath, "a.bundle");
}
