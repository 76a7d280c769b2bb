/*
 * Exercises ZipWrapper in both directions on a small file tree in a temporary folder. Archives
 * made by Zip are inspected through libzip directly, and archives with unusual names are built the
 * same way, so neither half of the wrapper vouches for the other. Recording callbacks capture the
 * order of the per-entry calls and every final result. The failure tests also look at the disk,
 * because what an aborted unzip leaves behind is part of the expected behaviour.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "engine/Log.h"
#include "foundation/ZipWrapper.h"
#include "common/Error.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

// Keeps entry names in call order and vetoes those listed in skip by returning false from the pre
// call. The final results go into a vector instead of a flag, so a missing or repeated OnFinished
// shows up in the comparison.
struct Recorded : ZipWrapper::ZipCallback {
    std::vector<std::string> pre, post;
    std::vector<bool> finished;
    std::set<std::string> skip;
    bool OnPreZip(ZipEntry& e) override {
        pre.push_back(e.Name);
        return skip.count(e.Name) == 0;
    }
    void OnPostZip(ZipEntry& e) override { post.push_back(e.Name); }
    void OnFinished(bool r) override { finished.push_back(r); }
};

// The unzip counterpart, with the same recording and the same veto.
struct RecordedUnzip : ZipWrapper::UnzipCallback {
    std::vector<std::string> pre, post;
    std::vector<bool> finished;
    std::set<std::string> skip;
    bool OnPreUnzip(ZipEntry& e) override {
        pre.push_back(e.Name);
        return skip.count(e.Name) == 0;
    }
    void OnPostUnzip(ZipEntry& e) override { post.push_back(e.Name); }
    void OnFinished(bool r) override { finished.push_back(r); }
};

// Entry names and data as a plain reader sees them.
std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& path, const char* password = nullptr) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr) << "cannot open " << path;
    std::vector<std::pair<std::string, std::string>> out;
    // The expectation above does not stop the function, and a fatal assertion cannot be used in
    // one that returns a value, so a failed open ends here with an empty list.
    if (!z) return out;
    if (password) zip_set_default_password(z, password);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string name = zip_get_name(z, i, 0);
        std::string data;
        if (zip_file_t* f = zip_fopen_index(z, i, 0)) {
            char buf[4096];
            // zip_fread returns 0 at the end and a negative value on error; both end the loop.
            zip_int64_t n;
            while ((n = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, n);
            zip_fclose(f);
        }
        out.emplace_back(name, data);
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return out;
}

// Writes an archive with the entries exactly as named (names a writer of ours would refuse too).
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    // ZIP_TRUNCATE drops any earlier content, which the tests that reuse one archive path depend
    // on.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // A trailing slash marks a folder entry; its data is ignored.
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(z, name.c_str(), 0);
            continue;
        }
        // libzip reads the source only in zip_close, after the loop has moved on, so the data
        // needs its own buffer. The final argument 1 below hands that buffer to libzip, which
        // releases it with free, hence malloc. The extra byte keeps the allocation non-empty for
        // empty data.
        char* copy = static_cast<char*>(std::malloc(data.size() + 1));
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* src = zip_source_buffer(z, copy, data.size(), 1);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0) << name;
    }
    // The archive is written to disk here; until then the entries are only queued.
    ASSERT_EQ(zip_close(z), 0);
}

std::vector<std::uint8_t> FileBytes(const fs::path& p) {
    const std::string s = testsupport::ReadBytes(p);
    return {s.begin(), s.end()};
}

// Each test gets a fresh tree: flogs_n with x.txt, y.meta and sub/z.txt, and a separate c/d.txt.
// The output path lies outside src, so the archive is not part of what gets packed.
class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        src = tmp.Path() / "src";
        testsupport::WriteBytes(src / "flogs_n" / "x.txt", "hello x");
        testsupport::WriteBytes(src / "flogs_n" / "y.meta", "meta");
        // A long run of one byte is sure to shrink, which the compressed size check relies on.
        testsupport::WriteBytes(src / "flogs_n" / "sub" / "z.txt", std::string(5000, 'z'));
        testsupport::WriteBytes(src / "c" / "d.txt", "dee");
        out = (tmp.Path() / "out.zip").string();
    }
    testsupport::TempDir tmp;
    fs::path src;
    std::string out;
    testsupport::LogCapture rec;
};

TEST_F(ZipTest, NamesEntriesFromTheListedItemsLastComponent) {
    Recorded cb;
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string(), (src / "c" / "d.txt").string()}, out, "", &cb));
    std::vector<std::string> names;
    for (const auto& [n, d] : ReadArchive(out)) names.push_back(n);
    // Entry names start at the last component of each listed item, so src/c/d.txt becomes plain
    // d.txt. A folder's own entry comes before its contents, which unzipping needs, and the .meta
    // file is left out with a warning.
    EXPECT_EQ(names, (std::vector<std::string>{"flogs_n/", "flogs_n/x.txt", "flogs_n/sub/", "flogs_n/sub/z.txt", "d.txt"}));
    EXPECT_EQ(rec.Texts(LogType::Warning), std::vector<std::string>{(src / "flogs_n" / "y.meta").string() + " not to zip"});
    EXPECT_EQ(cb.finished, std::vector<bool>{true});
    // A folder is reported after everything in it.
    EXPECT_EQ(cb.post, (std::vector<std::string>{"flogs_n/x.txt", "flogs_n/sub/z.txt", "flogs_n/sub/", "flogs_n/", "d.txt"}));

    int err = 0;
    zip_t* z = zip_open(out.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "flogs_n/sub/z.txt", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(st.comp_size, st.size);
    EXPECT_EQ(st.encryption_method, ZIP_EM_NONE);
    ASSERT_EQ(zip_stat(z, "flogs_n/", 0, &st), 0);
    EXPECT_EQ(st.size, 0u);
    // Zip's basic time field has a two-second resolution, so the time is compared with a margin.
    EXPECT_LE(std::abs(std::difftime(st.mtime, std::time(nullptr))), 5.0);
    zip_discard(z);
}

TEST_F(ZipTest, AListedMetaFileIsPacked) {
    // The .meta filter applies to files found while walking a folder, not to one that is listed by
    // name.
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n" / "y.meta").string()}, out));
    const auto entries = ReadArchive(out);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"y.meta", "meta"}));
}

TEST_F(ZipTest, SkippedFolderLeavesOutEverythingInIt) {
    Recorded cb;
    // The veto matches the entry name as the callback sees it, with the trailing slash for a
    // folder.
    cb.skip = {"flogs_n/sub/"};
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out, "", &cb));
    std::vector<std::string> names;
    for (const auto& [n, d] : ReadArchive(out)) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"flogs_n/", "flogs_n/x.txt"}));
    // Leaving entries out at the callback's request still counts as success.
    EXPECT_EQ(cb.finished, std::vector<bool>{true});
}

TEST_F(ZipTest, BadItemsAndArgumentsFinishFalseOnce) {
    struct Case {
        std::vector<std::string> list;
        std::string output;
    };
    // A missing item alone, a missing item after a good one, and an empty output path. The second
    // row shows that an item already packed does not rescue the result.
    const Case cases[] = {
        {{(tmp.Path() / "missing").string()}, out},
        {{(src / "c" / "d.txt").string(), (tmp.Path() / "missing").string()}, out},
        {{(src / "c" / "d.txt").string()}, ""},
    };
    for (const Case& c : cases) {
        Recorded cb;
        EXPECT_FALSE(ZipWrapper::Zip(c.list, c.output, "", &cb));
        EXPECT_EQ(cb.finished, std::vector<bool>{false});
    }
    // An output whose parent folder does not exist throws instead of returning false. The empty
    // list leaves the path as the only possible cause.
    EXPECT_THROW(ZipWrapper::Zip({}, (tmp.Path() / "no" / "dir" / "a.zip").string()), std::exception);
}

TEST_F(ZipTest, AnEmptyListIsAnEmptyArchive) {
    Recorded cb;
    ASSERT_TRUE(ZipWrapper::Zip({}, out, "", &cb));
    // ReadArchive also expects the open to succeed, so this requires an actual archive and not
    // just a true result.
    EXPECT_TRUE(ReadArchive(out).empty());
    EXPECT_EQ(cb.finished, std::vector<bool>{true});
}

TEST_F(ZipTest, AnUnreadableFileInAFolderIsLoggedAndLeftOut) {
    if (testsupport::IsRoot()) GTEST_SKIP() << "permissions do not bind root";
    fs::permissions(src / "flogs_n" / "x.txt", fs::perms::none);
    // Unlike a missing listed item, an unreadable file inside a folder does not fail the call: it
    // is logged and the rest is packed.
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out));
    std::vector<std::string> names;
    for (const auto& [n, d] : ReadArchive(out)) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"flogs_n/", "flogs_n/sub/", "flogs_n/sub/z.txt"}));
    EXPECT_TRUE(rec.Has(LogType::Error, "[ZipUtility.ZipFile]: "));
}

TEST_F(ZipTest, RoundTripsThroughEveryUnzipForm) {
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out));
    // Shared by the path, bytes and stream forms, which must all give the same tree. y.meta is
    // absent because it was never packed.
    const auto check = [&](const fs::path& dest) {
        EXPECT_EQ(testsupport::ReadBytes(dest / "flogs_n" / "x.txt"), "hello x");
        EXPECT_EQ(testsupport::ReadBytes(dest / "flogs_n" / "sub" / "z.txt"), std::string(5000, 'z'));
        EXPECT_FALSE(fs::exists(dest / "flogs_n" / "y.meta"));
    };
    RecordedUnzip cb;
    ASSERT_TRUE(ZipWrapper::UnzipFile(out, (tmp.Path() / "a").string(), "", &cb));
    check(tmp.Path() / "a");
    EXPECT_EQ(cb.finished, std::vector<bool>{true});
    // When unzipping, the post call comes for files only; when zipping, folders get one as well.
    EXPECT_EQ(cb.post, (std::vector<std::string>{"flogs_n/x.txt", "flogs_n/sub/z.txt"}));
    ASSERT_TRUE(ZipWrapper::UnzipFile(FileBytes(out), (tmp.Path() / "b").string()));
    check(tmp.Path() / "b");
    // The stream form takes ownership of the stream through the unique_ptr.
    ASSERT_TRUE(ZipWrapper::UnzipFile(std::make_unique<std::ifstream>(out, std::ios::binary), (tmp.Path() / "c").string()));
    check(tmp.Path() / "c");
    // Unzipping again replaces the files.
    testsupport::WriteBytes(tmp.Path() / "a" / "flogs_n" / "x.txt", "changed and longer");
    // The old content is longer than "hello x", so overwriting without truncating would leave a
    // visible tail.
    ASSERT_TRUE(ZipWrapper::UnzipFile(out, (tmp.Path() / "a").string()));
    check(tmp.Path() / "a");

    RecordedUnzip skipping;
    skipping.skip = {"flogs_n/x.txt"};
    ASSERT_TRUE(ZipWrapper::UnzipFile(out, (tmp.Path() / "d").string(), "", &skipping));
    EXPECT_FALSE(fs::exists(tmp.Path() / "d" / "flogs_n" / "x.txt"));
    EXPECT_TRUE(fs::exists(tmp.Path() / "d" / "flogs_n" / "sub" / "z.txt"));
}

TEST_F(ZipTest, PasswordsEncryptEveryFileAndWrongOnesFail) {
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out, "s3cret"));
    int err = 0;
    zip_t* z = zip_open(out.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "flogs_n/x.txt", 0, &st), 0);
    EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
    zip_discard(z);
    EXPECT_EQ(testsupport::ReadBytes(out).find("hello x"), std::string::npos);

    ASSERT_TRUE(ZipWrapper::UnzipFile(out, (tmp.Path() / "ok").string(), "s3cret"));
    EXPECT_EQ(testsupport::ReadBytes(tmp.Path() / "ok" / "flogs_n" / "x.txt"), "hello x");

    // The empty string stands for giving no password at all to an encrypted archive.
    for (const char* wrong : {"wrong", ""}) {
        RecordedUnzip cb;
        const fs::path dest = tmp.Path() / (std::string("bad") + wrong);
        EXPECT_FALSE(ZipWrapper::UnzipFile(out, dest.string(), wrong, &cb)) << wrong;
        EXPECT_EQ(cb.finished, std::vector<bool>{false});
        // Traditional zip encryption tests a password against a single check byte, so about 1
        // wrong password in 256 gets past opening and fails only while the data is read. Even then
        // no partial file may remain.
        EXPECT_FALSE(fs::exists(dest / "flogs_n" / "x.txt")) << "no torn file left behind";
    }
    EXPECT_TRUE(rec.Has(LogType::Error, "[ZipUtility.UnzipFile]: "));
}

TEST_F(ZipTest, EntriesThatWouldLandOutsideAreRefused) {
    // Covers parent steps, absolute paths, drive prefixes and backslash separators. In
    // "a/../../evil.txt" the depth goes 1, 0, -1, so the name leaves the folder even though it
    // starts by entering one.
    const std::vector<std::string> bad = {"../evil.txt", "a/../../evil.txt", "/abs/evil.txt", "C:evil.txt",
                                          "c:/evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt"};
    for (const auto& name : bad) {
        EXPECT_FALSE(ZipWrapper::IsSafeEntryName(name)) << name;
        const std::string archive = (tmp.Path() / "bad.zip").string();
        // The bad entry sits between two good ones to show where extraction stops.
        MakeArchive(archive, {{"first.txt", "1"}, {name, "evil"}, {"last.txt", "3"}});
        // The destination is nested three levels deep, so a file that climbed out by one or two
        // levels would still land under tmp, where the scan below finds it.
        const fs::path dest = tmp.Path() / "x" / "y" / "out";
        fs::remove_all(tmp.Path() / "x");
        RecordedUnzip cb;
        rec.Clear();
        EXPECT_FALSE(ZipWrapper::UnzipFile(archive, dest.string(), "", &cb)) << name;
        EXPECT_EQ(cb.finished, std::vector<bool>{false});
        // Entries are handled in archive order and the first refusal ends the run without undoing
        // earlier files.
        EXPECT_EQ(testsupport::ReadBytes(dest / "first.txt"), "1") << "entries before it stay";
        EXPECT_FALSE(fs::exists(dest / "last.txt"));
        for (const auto& e : fs::recursive_directory_iterator(tmp.Path())) {
            EXPECT_NE(e.path().filename(), "evil.txt") << name << " wrote " << e.path();
        }
        const auto errors = rec.Texts(LogType::Error);
        ASSERT_EQ(errors.size(), 1u) << name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(errors[0].rfind("[ZipUtility.UnzipFile]: ", 0), 0u);
        EXPECT_NE(errors[0].find(name), std::string::npos);
    }
    // Parent steps are allowed as long as the path stays inside: "a/../b.txt" goes to depth 1 and
    // back to 0. Dots within a component, as in "a..b.txt", mean nothing special.
    for (const std::string good : {"a.txt", "a/b/", "a/../b.txt", "./a.txt", "a..b.txt"}) {
        EXPECT_TRUE(ZipWrapper::IsSafeEntryName(good)) << good;
    }
}

TEST_F(ZipTest, ALinkInTheOutputFolderDoesNotCarryEntriesOutside) {
    const fs::path dest = tmp.Path() / "dest";
    const fs::path outside = tmp.Path() / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, dest / "link");
    // The link's target does not exist, so writing through the link would create it, and the check
    // below would see that.
    fs::create_symlink(outside / "target.txt", dest / "file.txt");
    const std::string archive = (tmp.Path() / "links.zip").string();
    MakeArchive(archive, {{"file.txt", "replaced"}});
    ASSERT_TRUE(ZipWrapper::UnzipFile(archive, dest.string()));
    EXPECT_FALSE(fs::exists(outside / "target.txt"));
    // The link itself is replaced by a regular file.
    EXPECT_FALSE(fs::is_symlink(dest / "file.txt"));
    EXPECT_EQ(testsupport::ReadBytes(dest / "file.txt"), "replaced");
    MakeArchive(archive, {{"link/evil.txt", "x"}});
    // Here the link is a folder on the way to the entry, and the entry is refused instead of the
    // link being replaced.
    EXPECT_FALSE(ZipWrapper::UnzipFile(archive, dest.string()));
    EXPECT_FALSE(fs::exists(outside / "evil.txt"));
}

TEST_F(ZipTest, AFileWithoutItsFolderEntryFails) {
    const std::string archive = (tmp.Path() / "nofolder.zip").string();
    // No "d/" entry precedes the file. Unzipping does not derive folders from file names, so the
    // write has nowhere to go.
    MakeArchive(archive, {{"d/x.txt", "x"}});
    RecordedUnzip cb;
    EXPECT_FALSE(ZipWrapper::UnzipFile(FileBytes(archive), (tmp.Path() / "fresh").string(), "", &cb));
    EXPECT_EQ(cb.finished, std::vector<bool>{false});  // once, from the stream form
    // With the folder entry first the same file extracts, and an entry with an empty name is
    // passed over without failing the run.
    MakeArchive(archive, {{"d/", ""}, {"d/x.txt", "x"}, {"", "skipped"}});
    EXPECT_TRUE(ZipWrapper::UnzipFile(archive, (tmp.Path() / "fresh2").string()));
    EXPECT_EQ(testsupport::ReadBytes(tmp.Path() / "fresh2" / "d" / "x.txt"), "x");
}

TEST_F(ZipTest, UnreadableArchivesThrowFromBytesAndFailFromPaths) {
    ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out));
    const std::string good = testsupport::ReadBytes(out);
    std::string corrupt = good;
    // "PK\1\2" opens each central directory record; searching from the end finds the last one. The
    // explicit length makes the signature exactly four bytes.
    const auto cd = corrupt.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(cd, std::string::npos);
    corrupt[cd + 10] ^= 0x5A;  // the last entry's compression method in the central directory
    corrupt[cd + 28] = '\x7F'; // and a name length that runs past the directory
    // The directory sits at the end of a zip. Half the file loses it, and cutting 5 bytes breaks
    // the 22-byte end record that locates it.
    const std::vector<std::string> broken = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 5), corrupt,
                                             "not a zip at all", ""};
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const std::vector<std::uint8_t> bytes(broken[i].begin(), broken[i].end());
        RecordedUnzip viaBytes;
        // Given bytes, an unreadable archive is reported by the exception alone, and OnFinished is
        // not called.
        EXPECT_THROW(ZipWrapper::UnzipFile(bytes, (tmp.Path() / "b").string(), "", &viaBytes), foundation::InvalidDataError) << i;
        EXPECT_TRUE(viaBytes.finished.empty());
        const fs::path file = tmp.Path() / ("broken" + std::to_string(i) + ".zip");
        testsupport::WriteBytes(file, broken[i]);
        RecordedUnzip viaPath;
        rec.Clear();
        // Given a path, the same content is logged, returns false and finishes once with false.
        EXPECT_FALSE(ZipWrapper::UnzipFile(file.string(), (tmp.Path() / "p").string(), "", &viaPath)) << i;
        EXPECT_EQ(viaPath.finished, std::vector<bool>{false});
        EXPECT_TRUE(rec.Has(LogType::Error, "[ZipUtility.UnzipFile]: ")) << i;
    }
    RecordedUnzip missing;
    EXPECT_FALSE(ZipWrapper::UnzipFile((tmp.Path() / "missing.zip").string(), (tmp.Path() / "m").string(), "", &missing));
    EXPECT_EQ(missing.finished, std::vector<bool>{false});
    RecordedUnzip noStream;
    // A null stream is handled like a missing file: false and a single final call.
    EXPECT_FALSE(ZipWrapper::UnzipFile(std::unique_ptr<std::istream>(), (tmp.Path() / "m").string(), "", &noStream));
    EXPECT_EQ(noStream.finished, std::vector<bool>{false});
}

// An independent reader (Python's zipfile) reads what Zip writes, encrypted or not.
TEST_F(ZipTest, PythonZipfileReadsOurArchives) {
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // Python reads an entry name as UTF-8 only if the entry is flagged so, which makes this name a
    // test of that flag.
    testsupport::WriteBytes(src / "flogs_n" / "caf\xC3\xA9.txt", "unicode name");
    for (const std::string password : {"", "pw-123"}) {
        ASSERT_TRUE(ZipWrapper::Zip({(src / "flogs_n").string()}, out, password));
        const fs::path script = tmp.Path() / "check.py";
        // An empty password argument becomes None. testzip runs only then, because it is called
        // without a password; read checks each entry's CRC in both cases.
        testsupport::WriteBytes(script,
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "pwd = sys.argv[2].encode() or None\n"
                             "assert z.testzip() is None if pwd is None else True\n"
                             "for i in z.infolist():\n"
                             "    data = z.read(i, pwd=pwd)\n"
                             "    enc = bool(i.flag_bits & 1)\n"
                             "    print(i.filename, len(data), i.compress_type, enc, data[:7].decode('utf-8', 'replace'))\n");
        // The quotes keep an empty password as an argument of its own, so sys.argv[2] exists. Both
        // output streams go to a file, which the assertion prints if the script fails.
        const std::string cmd = "python3 " + script.string() + " " + out + " '" + password + "' > " +
                                (tmp.Path() / "py.txt").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << testsupport::ReadBytes(tmp.Path() / "py.txt");
        std::istringstream lines(testsupport::ReadBytes(tmp.Path() / "py.txt"));
        // A set makes the checks independent of entry order.
        std::set<std::string> seen;
        for (std::string line; std::getline(lines, line);) seen.insert(line);
        const std::string enc = password.empty() ? "False" : "True";
        // The fields are name, size, method, encrypted flag and first seven bytes: "hello x" has 7
        // bytes, and 8 is deflate.
        EXPECT_TRUE(seen.count("flogs_n/x.txt 7 8 " + enc + " hello x")) << testsupport::ReadBytes(tmp.Path() / "py.txt");
        EXPECT_TRUE(seen.count("flogs_n/sub/z.txt 5000 8 " + enc + " zzzzzzz"));
        EXPECT_TRUE(seen.count("flogs_n/caf\xC3\xA9.txt 12 8 " + enc + " unicode"));
    }
}

}  // namespace
