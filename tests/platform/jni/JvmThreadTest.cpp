#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JniTestSupport.h"
#include "platform/jni/Java.h"

using namespace platform::jni;

namespace {

class JvmThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jnitest::UseTestJar(); }
};

// Captures what the JVM writes to stdout (where -Xcheck:jni puts its warnings) while fn runs.
std::string CaptureStdout(const std::function<void()>& fn) {
    std::fflush(stdout);
    char path[] = "/tmp/lantern-jni-stdout-XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(1);
    dup2(fd, 1);
    try {
        fn();
    } catch (...) {
        dup2(saved, 1);
        close(saved);
        close(fd);
        std::remove(path);
        throw;
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

TEST_F(JvmThreadTest, HundredThousandCallsOnOneAttachedThreadKeepLocalReferencesBounded) {
    // Each call leaves a 2 KB string behind if its local reference leaked: 100,000 of them do not fit a 64 MB heap
    // (set when this test starts the JVM, as it does in its own process); -Xcheck:jni also warns of the growth.
    if (!Jvm::Running()) Jvm::AddOption("-Xmx64m");
    std::string failure;
    std::size_t total = 0;
    std::string warnings = CaptureStdout([&] {
        std::thread worker([&] {
            try {
                JavaClass kinds("bridgetest.Kinds");
                JavaObject object("bridgetest.Kinds", "loop", 0);
                for (int i = 0; i < 100'000; ++i) {
                    total += kinds.CallStatic<std::string>("bigString", 2048).size();
                    total += kinds.CallStatic<std::vector<std::string>>("reversed", std::vector<std::string>{"a"}).size();
                    JavaObject copy = object.Call<JavaObject>("copyWith", i);
                    total += static_cast<std::size_t>(copy.Get<std::int32_t>("number") == i);
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        worker.join();
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(total, 100'000u * (2048 + 1 + 1));
    EXPECT_EQ(warnings.find("JNI local refs"), std::string::npos) << warnings;
}

TEST_F(JvmThreadTest, ThreadsThatCalledJavaAreDetachedWhenTheyExit) {
    JavaClass diagnostics("engine.bridge.Diagnostics");
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < names.size(); ++i) {
        threads.emplace_back([&, i] {
            names[i] = JavaClass("engine.bridge.Diagnostics").CallStatic<std::string>("currentThreadName");
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("lantern-native-", 0), 0u) << name;
        EXPECT_FALSE(diagnostics.CallStatic<bool>("isThreadAlive", name)) << name << " is still attached";
    }

    // A thread that is still running stays attached.
    std::atomic<bool> release{false};
    std::string liveName;
    std::atomic<bool> named{false};
    std::thread live([&] {
        liveName = JavaClass("engine.bridge.Diagnostics").CallStatic<std::string>("currentThreadName");
        named = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(jnitest::Eventually([&] { return named.load(); }));
    EXPECT_TRUE(diagnostics.CallStatic<bool>("isThreadAlive", liveName));
    release = true;
    live.join();
    EXPECT_FALSE(diagnostics.CallStatic<bool>("isThreadAlive", liveName));
}

TEST_F(JvmThreadTest, ProcessExitWithProxiesStillCalledByJavaDoesNotCrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            JavaClass caller("bridgetest.Caller");
            auto counter = std::make_shared<std::atomic<long>>(0);
            for (int i = 0; i < 50; ++i) {
                auto proxy = MakeJavaProxy("bridgetest.Listener",
                                           [counter](const std::string&, const std::vector<JavaValue>&) {
                                               ++*counter;
                                               return JavaValue();
                                           });
                caller.CallStatic("hold", proxy);
                if (i < 4) caller.CallStatic("hammer", proxy);
            }
            while (caller.CallStatic<std::int64_t>("hammered") < 20'000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Static handles (as the ad agents keep their class handles) are released during exit, on the main thread, which
// here attached itself after another thread had started the JVM.
TEST_F(JvmThreadTest, StaticHandlesAreReleasedAtExitWhenAnotherThreadStartedTheJvm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] { JavaClass("bridgetest.Kinds").CallStatic<std::int32_t>("addInts", 1, 2); }).join();
            static JavaClass cls("bridgetest.Kinds");
            static JavaObject held("bridgetest.Kinds", "held", 1);
            std::exit(held.Get<std::int32_t>("number") == 1 && cls.CallStatic<std::int32_t>("addInts", 1, 1) == 2 ? 0
                                                                                                                 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// A thread's own thread-local handles are released at its exit before the thread is detached.
TEST_F(JvmThreadTest, ThreadLocalHandlesAreReleasedBeforeTheThreadDetaches) {
    JavaClass diagnostics("engine.bridge.Diagnostics");
    std::string name;
    std::thread([&] {
        // Made before the thread's first Java call, so it is destroyed after the bridge's own thread state.
        thread_local std::optional<JavaObject> cached;
        cached.emplace("bridgetest.Kinds", "cached", 2);
        name = diagnostics.CallStatic<std::string>("currentThreadName");
    }).join();
    EXPECT_EQ(name.rfind("lantern-native-", 0), 0u) << name;
    EXPECT_FALSE(diagnostics.CallStatic<bool>("isThreadAlive", name)) << name << " is still attached";
}

}  // namespace
