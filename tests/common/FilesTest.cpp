#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "common/Error.h"
#include "common/Files.h"

using namespace common;
namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// What a call throws as IoError, or "" when it throws nothing.
template <class Fn>
std::string IoErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const IoError& e) {
        return e.what();
    }
    return "";
}

TEST(Files, WholeFileReadsTellMissingFromUnreadable) {
    testsupport::TempDir dir;
    Put(dir / "file", std::string("a\0b", 3));
    EXPECT_EQ(ReadFileIfExists(dir / "file"), std::string("a\0b", 3));
    EXPECT_EQ(ReadFileIfExists(dir / "missing"), std::nullopt);
    EXPECT_EQ(ReadFileIfExists(dir / "file/below"), std::nullopt);  // a file where a folder should be

    std::string folder = IoErrorOf([&] { ReadFileIfExists(dir.Path()); });
    EXPECT_NE(folder.find("cannot read '" + dir.Str() + "'"), std::string::npos) << folder;
    std::string missing = IoErrorOf([&] { ReadWholeFile(dir / "missing"); });
    EXPECT_EQ(missing, "cannot read '" + (dir / "missing") + "': no such file");
}

TEST(Files, ChunkedReadsStopAtTheLimitAndCloseTheFile) {
    testsupport::TempDir dir;
    Put(dir / "file", "0123456789");
    std::vector<std::string> chunks;
    int fd = ::open((dir / "file").c_str(), O_RDONLY);
    EXPECT_EQ(ReadChunks(fd, dir / "file", 4, 7, [&](const char* p, std::size_t n) { chunks.emplace_back(p, n); }), 7);
    EXPECT_EQ(chunks, (std::vector<std::string>{"0123", "456"}));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "fd left open";

    // A callback that throws still gets the file closed.
    fd = ::open((dir / "file").c_str(), O_RDONLY);
    EXPECT_THROW(ReadChunks(fd, dir / "file", 4, -1, [](const char*, std::size_t) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "fd left open after a throwing callback";
}

TEST(Files, AtomicWriteReplacesTheFileAndLeavesNoTempBehind) {
    testsupport::TempDir dir;
    const std::string path = dir / "store";
    Put(path, "old");
    WriteFileAtomic(path, "new content");
    EXPECT_EQ(ReadWholeFile(path), "new content");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"store"});

    WriteFileAtomic(dir / "private", "x", {.mode = 0600});
    struct stat st{};
    ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WriteFileAtomic(dir / "a/b/deep", "x", {.createFolder = true});
    EXPECT_EQ(ReadWholeFile(dir / "a/b/deep"), "x");
}

TEST(Files, FailedAtomicWritesKeepTheOldFileAndRemoveTheTemp) {
    testsupport::TempDir dir;
    // No folder, and not asked to create one.
    std::string noFolder = IoErrorOf([&] { WriteFileAtomic(dir / "none/file", "x"); });
    EXPECT_NE(noFolder.find("cannot write '" + (dir / "none/file.tmp-")), std::string::npos) << noFolder;

    // The target is a folder: the rename fails after the temp file was written.
    fs::create_directory(dir / "target");
    Put(dir / "target/inside", "kept");
    std::string onFolder = IoErrorOf([&] { WriteFileAtomic(dir / "target", "x"); });
    EXPECT_NE(onFolder.find("cannot replace '" + (dir / "target") + "'"), std::string::npos) << onFolder;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadWholeFile(dir / "target/inside"), "kept");
}

TEST(Files, ConcurrentAtomicWritersNeverLeaveAMixedFile) {
    testsupport::TempDir dir;
    const std::string path = dir / "catalog.json";
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (char c : std::string("abcdef")) {
        writers.emplace_back([&, c] {
            const std::string bytes(256 * 1024, c);
            for (int i = 0; i < 10; ++i) {
                try {
                    WriteFileAtomic(path, bytes);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, 0);
    const std::string result = ReadWholeFile(path);
    ASSERT_EQ(result.size(), 256u * 1024);
    EXPECT_EQ(result.find_first_not_of(result[0]), std::string::npos) << "bytes of two writers in one file";
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"catalog.json"});
}

TEST(Files, StaleTempFilesOfDeadWritersAreRemovedOthersKept) {
    testsupport::TempDir dir;
    const std::string path = dir / "store";
    // A pid that is surely gone: a child that has exited and been reaped.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    for (const std::string& name : std::vector<std::string>{"store.tmp-" + dead, "store.tmp-" + dead + "-3", "store.tmp-" + live + "-1",
                                    "store.tmp-" + self + "-0", "store.tmp-x1", "other.tmp-" + dead, "store"})
        Put(dir / name, "x");
    RemoveStaleTempFiles(path);
    std::vector<std::string> kept = {"other.tmp-" + dead, "store", "store.tmp-" + live + "-1", "store.tmp-" + self + "-0",
                                     "store.tmp-x1"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir.Path()), kept);
}

}  // namespace
