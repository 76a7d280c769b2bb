// Zip bytes as a bundle and as an archive to unpack. Opening is refused with a ContentError or lists keys
// whose bytes read (or fail with a ContentError); unpacking writes nothing outside its folder, whatever
// the entries are named ("../", absolute, "\").
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "foundation/ZipWrapper.h"
#include "platform/content/Bundle.h"
#include "platform/content/Errors.h"

namespace fs = std::filesystem;

namespace {

void CheckBundle(const fs::path& file) {
    try {
        platform::content::BundleReader reader(file.string());
        for (const auto& key : reader.Keys()) {
            if (!reader.Has(key)) fuzzcheck::Broken("listed key not found", key);
            // Caught per key, so one unreadable entry does not keep the remaining keys from being
            // read.
            try {
                (void)reader.Read(key);
            } catch (const platform::content::ContentError&) {
            }
        }
    } catch (const platform::content::ContentError&) {
    }
}

void CheckUnzip(const std::vector<std::uint8_t>& bytes, const fs::path& root) {
    // Three folders below root, so entries that climb out still land where the walk below looks:
    // "../x" ends in a/b, "../../x" in a, and "../../../x" in root itself.
    const fs::path out = root / "a" / "b" / "out";
    fs::create_directories(out);
    try {
        (void)ZipWrapper::UnzipFile(bytes, out.string());
    } catch (const common::Error&) {
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        // Purely textual, relative to out: out/x gives "x", out itself gives ".", and a/b/x gives
        // "../x", whose first part marks it as outside.
        const auto rel = p.lexically_relative(out);
        const bool inside = !rel.empty() && *rel.begin() != "..";
        const bool known = p == root / "in" || p == root / "in" / "bundle.zip" || p == root / "a" ||
                           p == root / "a" / "b" || p == out;
        if (!inside && !known) fuzzcheck::Broken("unpacked outside its folder", p.string());
        // A link inside the folder can still point out of it, so its location alone proves
        // nothing.
        if (inside && fs::is_symlink(p)) fuzzcheck::Broken("unpacked a link", p.string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = fuzzcheck::FreshScratch();
    fs::create_directories(root / "in");
    const fs::path file = root / "in" / "bundle.zip";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CheckBundle(file);
    CheckUnzip(std::vector<std::uint8_t>(data, data + size), root);
    return 0;
}
