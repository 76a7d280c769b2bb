// Opening a bundle: an archive whose entry names could leave a folder is refused, naming the entry.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/content/Bundle.h"
#include "platform/content/Errors.h"
#include "support/TempDir.h"

using namespace platform::content;

namespace {

// A zip holding one entry of each name, written with libzip directly (the bundle writer refuses such names).
std::string WriteZip(const std::string& path, const std::vector<std::string>& names) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    static const char kBytes[] = "payload";
    for (const auto& name : names) {
        zip_source_t* src = zip_source_buffer(archive, kBytes, sizeof kBytes - 1, 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

}  // namespace

TEST(BundleReader, EntriesThatCouldLeaveAFolderAreRefusedNamingTheEntry) {
    testsupport::TempDir dir;
    for (const std::string bad : {"../x", "/etc/x", "a\\..\\x", "Res/../../x", "Res/./x", "Res//x", "Res/"}) {
        const auto file = WriteZip(dir / "bad.bundle", {"Res/ok.txt", bad});
        try {
            BundleReader reader(file);
            ADD_FAILURE() << "opened a bundle holding '" << bad << "'";
        } catch (const FormatError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(file), std::string::npos) << text;
            EXPECT_NE(text.find("not a valid key"), std::string::npos) << text;
        }
    }
    BundleReader good(WriteZip(dir / "good.bundle", {"Res/ok.txt", "Res/Sub/b.bytes"}));
    EXPECT_EQ(good.Keys(), (std::vector<std::string>{"Res/ok.txt", "Res/Sub/b.bytes"}));
    EXPECT_EQ(good.Read("Res/ok.txt").size(), 7u);
}
