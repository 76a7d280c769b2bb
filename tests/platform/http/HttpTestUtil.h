#pragma once
// Shared by the HTTP tests: driving the frame loop until a request is done, and the kit's folder and file helpers
// under their old names.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/FrameLoop.h"
#include "platform/http/WebRequest.h"
#include "support/Files.h"
#include "support/FrameTest.h"
#include "support/TempDir.h"

namespace httptest {

using testsupport::PatternBytes;
using testsupport::TempDir;
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) { testsupport::WriteBytes(path, bytes); }
inline std::string ReadFile(const std::filesystem::path& path) { return testsupport::ReadBytes(path); }

// Ticks frames (a millisecond apart) until the request is done; returns the frames ticked.
inline int TickUntilDone(const platform::http::WebRequest& request, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        engine::FrameLoop::Instance().Tick();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

using testsupport::TickUntil;

}  // namespace httptest
