// Test main: runs the tests, or one child-side mode when started as "--child MODE --data-dir DIR ...".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "PrefsFixtures.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "support/LogCapture.h"

namespace testutil {
namespace {

using engine::Preferences;

// Every entry with its type; floats as their bit pattern so that the parent can compare exactly.
nlohmann::ordered_json DumpPreferences() {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& key : Preferences::Keys()) {
        nlohmann::ordered_json e;
        // Keys and texts may hold NUL or bytes that are not UTF-8, and nlohmann's dump() throws on
        // invalid UTF-8. Hex keeps the output plain ASCII.
        e["key"] = HexOf(key);
        auto type = Preferences::TypeOf(key);
        e["type"] = type ? engine::ToString(*type) : "none";
        // JSON has no NaN and a decimal form could hide differences, so floats travel as bits:
        // -0.0f becomes 2147483648, distinct from 0.
        if (type == Preferences::Type::Int) e["value"] = Preferences::GetInt(key, -1);
        else if (type == Preferences::Type::Float) e["value"] = FloatBits(Preferences::GetFloat(key, -1.0f));
        else e["value"] = HexOf(Preferences::GetString(key, "<missing>"));
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

// Relies on main having checked that argv[2] exists. Exit codes tell the parent what happened: 0
// success, 2 unknown mode, 3 or 4 a failed save.
int ChildMain(int argc, char** argv) {
    // Must run before a mode touches the preferences or paths, since the arguments carry the data
    // folder.
    engine::App::Configure(argc, argv);
    engine::Log::SetConsoleEnabled(false);
    testsupport::LogCapture log;
    const std::string mode = argv[2];

    if (mode == "prefs-dump") {
        nlohmann::ordered_json out;
        out["entries"] = DumpPreferences();
        // Read after the dump so that errors logged while the preferences are being read are
        // included.
        out["errors"] = log.Texts(engine::LogType::Error);
        std::printf("%s\n", out.dump().c_str());
        return 0;
    }
    if (mode == "prefs-write") {
        WriteTypedSample();
        return Preferences::Save() ? 0 : 3;
    }
    if (mode == "prefs-save-loop") {
        // Continues the counter found on disk; saves forever until killed.
        int counter = Preferences::GetInt("counter", 0);
        for (bool first = true;; first = false) {
            // The values of one save all follow from the counter, so a mix of two saves is
            // detectable: 6 goes with half 3.0 and no "odd", 7 with half 3.5 and "odd" 7.
            ++counter;
            Preferences::SetInt("counter", counter);
            Preferences::SetString("payload", PayloadFor(counter));
            Preferences::SetFloat("half", static_cast<float>(counter) * 0.5f);
            if (counter % 3 == 0) Preferences::DeleteKey("odd");
            else Preferences::SetInt("odd", counter);
            if (!Preferences::Save()) return 4;
            // Announced once a complete save exists. The flush is needed because piped output is
            // buffered and this loop does not end by itself.
            if (first) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
    }
    if (mode == "device-id") {
        std::printf("%s\n", engine::Device::UniqueIdentifier().c_str());
        return 0;
    }
    if (mode == "data-dir") {
        std::printf("%s\n", engine::App::PersistentDataPath().c_str());
        return 0;
    }
    std::fprintf(stderr, "unknown child mode %s\n", mode.c_str());
    return 2;
}

}  // namespace testutil

int main(int argc, char** argv) {
    // Child mode is decided before gtest sees the arguments, so a child runs no tests.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return testutil::ChildMain(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
