#pragma once
// Shared by the launcher's tests: the kit's frame fixture (manual clock, 0.1 s a frame) with a fresh
// persistent-data folder, FDebug at Verbose and the engine log recorded.
#include <string>

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "foundation/FDebug.h"
#include "gantry/FakeSdkManager.h"
#include "launcher/LocalLoadingController.h"
#include "launcher/states/InitState.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace launchertest {

// The kit's log capture, with the two questions these tests ask of it most.
class LauncherLog : public testsupport::LogCapture {
public:
    // Lines of any type with exactly this text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : Lines()) n += l.text == text;
        return n;
    }
    // Whether a line of any type starts with prefix.
    bool HasPrefix(const std::string& prefix) const {
        for (const auto& l : Lines())
            if (l.text.starts_with(prefix)) return true;
        return false;
    }
};

// A controller that does not start the launcher by itself: tests fill in m_FSM or call what they test.
class IdleController : public LocalLoadingController {
protected:
    void OnStart() override {}
};

class LauncherTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        testsupport::FrameTest::SetUp();
        engine::Log::SetConsoleEnabled(false);
        engine::App::SetPersistentDataPath(data.Str());
        engine::Preferences::Reload();
        FDebug::Init(FLogLevel::Verbose, -1);
        // The offline facade: the publisher's needs the JVM and the app's SDK resources.
        InitState::CreateSdkManager = [] { FakeSdkManager::CreateInstance(); };
    }

    testsupport::TempDir data{"lantern-launcher"};
    LauncherLog log;
};

}  // namespace launchertest
