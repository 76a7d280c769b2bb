/*
 * Checks the process-wide App and Device state: which URLs are opened and how, where the data
 * folder lies, and the identifier kept in that folder. The App tests run inside this process, so a
 * test installs the opener or data path it relies on before it calls anything else. The identifier
 * tests start child processes that share nothing but a folder, which shows that the value comes
 * from disk and not from memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "engine/App.h"
#include "support/TempDir.h"

using engine::App;
using engine::Device;
using namespace testutil;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Strips only trailing line ends, so a child's printed line "ab\r\n" compares equal to "ab", while
// blanks elsewhere stay. Testing for empty first keeps back() off an empty string.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST(AppTest, OpenUrlIsRecordedAndHandedToTheOpenerUnchanged) {
    std::vector<std::string> opened;
    App::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    const std::string first = "https://example.invalid/privacy?lang=en&x=1#top";
    // A space, quotes and shell syntax show that neither the opener nor the recorded list gets an
    // escaped or shortened copy.
    const std::string second = "https://example.invalid/a b;$(id)'\"";
    App::OpenUrl(first);
    App::OpenUrl(second);
    EXPECT_EQ(opened, (std::vector<std::string>{first, second}));
    EXPECT_EQ(App::OpenedUrls(), (std::vector<std::string>{first, second}));
}

TEST(AppTest, SystemOpenerPassesTheUrlAsOneArgumentWithoutAShell) {
    TempDir dir;
    // A stand-in xdg-open first on PATH that records its arguments.
    const std::string script = dir / "xdg-open";
    {
        // The inner scope closes the stream before the script is started: the text must be
        // flushed, and Linux refuses to execute a file that is still open for writing.
        std::ofstream out(script);
        // The script writes the argument count and the first argument to a temporary name and
        // renames it at the end. A rename within one folder is atomic, so once "args" exists it is
        // complete.
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" > \"" << dir.Str() << "/args.tmp\"\n"
            << "printf '%s' \"$1\" >> \"" << dir.Str() << "/args.tmp\"\n"
            << "mv \"" << dir.Str() << "/args.tmp\" \"" << dir.Str() << "/args\"\n";
    }
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The folder goes in front so that this script is found before an installed xdg-open. The
    // fallback list covers an unset PATH.
    setenv("PATH", (dir.Str() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

    // Any shell that expanded this text would create "pwned", and the space, & and ; would break
    // it into several words or commands.
    const std::string url = "https://example.invalid/?q=1&touch=$(touch " + dir.Str() + "/pwned); echo `id` 'x'";
    App::UseSystemUrlOpener();
    App::OpenUrl(url);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script runs in another process, so its result file is polled for up to 10 seconds
    // instead of being expected when OpenUrl returns.
    while (!fs::exists(dir / "args") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(dir / "args")) << "xdg-open was not started";
    std::ifstream in(dir / "args");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + url);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_EQ(App::OpenedUrls().back(), url);
}

TEST(AppTest, DataDirComesFromTheCommandLineInBothForms) {
    TempDir dir;
    const fs::path cwd = fs::current_path();
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // Besides both spellings of the flag, the cases show clean-up of the path: "c/" loses its
    // slash, "d/../e" becomes "e", and a relative path is made absolute against the working
    // directory.
    const std::vector<Case> cases = {
        {{"--data-dir", dir / "a"}, dir / "a"},
        {{"--data-dir=" + (dir / "b")}, dir / "b"},
        {{"--frames", "3", "--data-dir", dir / "c/", "--remote"}, dir / "c"},
        {{"--data-dir", dir / "d/../e"}, dir / "e"},
        {{"--data-dir", "relative/f"}, (cwd / "relative/f").string()},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"app"};
        for (const auto& a : c.args) argv.push_back(a.c_str());
        App::Configure(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(App::PersistentDataPath(), c.expected) << c.args[0];
    }
    EXPECT_TRUE(fs::is_directory(dir / "e")) << "the folder is made on first use";
    // The relative case left its folder in the working directory, which TempDir does not remove.
    fs::remove_all(cwd / "relative");

    // A flag without its value changes nothing.
    App::SetPersistentDataPath(dir / "kept");
    const char* dangling[] = {"app", "--data-dir"};
    App::Configure(2, dangling);
    EXPECT_EQ(App::PersistentDataPath(), dir / "kept");
}

TEST(DeviceTest, UniqueIdentifierIsStablePerDataFolderAcrossProcesses) {
    TempDir a, b;
    auto first = RunChild({"device-id", "--data-dir", a.Str()});
    auto second = RunChild({"device-id", "--data-dir", a.Str()});
    auto other = RunChild({"device-id", "--data-dir", b.Str()});
    ASSERT_EQ(first.exitCode, 0);
    const std::string id = Trim(first.out);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(Trim(second.out), id);
    EXPECT_NE(Trim(other.out), id);

    App::SetPersistentDataPath(a.Str());
    EXPECT_EQ(Device::UniqueIdentifier(), id);
}

TEST(DeviceTest, ProcessesStartingTogetherOnAFreshFolderAgreeOnOneIdentifier) {
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        std::vector<Child> children;
        // All eight are started before any is waited for, so they can race to create the
        // identifier. Waiting for each in turn would let the first one win every time.
        for (int i = 0; i < 8; ++i) children.push_back(StartChild({"device-id", "--data-dir", dir.Str()}));
        std::set<std::string> ids;
        for (auto& c : children) ids.insert(Trim(FinishChild(c).out));
        // The set merges equal outputs: eight equal lines give size 1, and one process that kept
        // its own value would make it 2.
        EXPECT_EQ(ids.size(), 1u) << "round " << round;
        std::ifstream in(dir / ".device-id");
        std::string stored;
        std::getline(in, stored);
        EXPECT_EQ(stored, *ids.begin());
    }
}

}  // namespace
