// The packaged bundle list: read or refused with InvalidDataError; lookups on what was read either find an
// entry of that key or fail with a named error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "launcher/LocalResCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LocalResCatalog catalog;
    try {
        catalog = LocalResCatalog::FromJson(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const common::InvalidDataError&) {
        return 0;
    }
    const auto entries = catalog.Entries;
    for (const auto& entry : entries) {
        LocalResCatalog::BundleEntry found;
        try {
            if (!catalog.TryGetValue(entry.PrimaryKey.value_or(""), found)) continue;
        } catch (const common::Error&) {
            return 0;  // a duplicate or missing key fails every lookup
        }
        if (found.PrimaryKey != entry.PrimaryKey) fuzzcheck::Broken("lookup found another key", *entry.PrimaryKey);
    }
    return 0;
}
