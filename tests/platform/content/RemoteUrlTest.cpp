/*
 * Runs a table of addresses through MapRemoteUrl with a fixed prefix, base and version, comparing
 * each result with the mapped address or with nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/content/RemoteUrl.h"

using platform::content::MapRemoteUrl;

TEST(RemoteUrl, MapsOnlyAddressesUnderThePrefixAndVersionsCatalogFiles) {
    const std::string prefix = "http://cdn.placeholder.invalid/game";
    const std::string base = "http://127.0.0.1:4000/Android";
    struct Case {
        std::string url;
        std::optional<std::string> mapped;
    };
    // Version "7" goes before the extension of .hash and .json files, while bundles keep their
    // names, even hash.bundle. The nullopt rows are another host, an address one letter short of
    // the prefix, and a file address.
    const Case cases[] = {
        {prefix + "/catalog.hash", base + "/catalog_7.hash"},
        {prefix + "/catalog.json", base + "/catalog_7.json"},
        {prefix + "/a.b/catalog.json", base + "/a.b/catalog_7.json"},  // only the file's own extension
        {prefix + "/scene_assets_all.bundle", base + "/scene_assets_all.bundle"},
        {prefix + "/hash.bundle", base + "/hash.bundle"},
        {prefix, base},
        {"http://other.invalid/game/catalog.json", std::nullopt},
        {"http://cdn.placeholder.invalid/gam", std::nullopt},
        {"file:///app/packaged/catalog.json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MapRemoteUrl(c.url, prefix, base, "7"), c.mapped) << c.url;
}
