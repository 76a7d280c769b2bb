#pragma once
// Shared helpers of the bridge's tests.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/jni/Java.h"

namespace jnitest {

// Puts the tests' own jar on the class path; a no-op once the JVM runs.
inline void UseTestJar() {
#ifdef LANTERN_JNI_TEST_JAR
    if (!platform::jni::Jvm::Running()) platform::jni::Jvm::AddClassPath(LANTERN_JNI_TEST_JAR);
#endif
}

// Polls until done() holds or the time runs out.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace jnitest
