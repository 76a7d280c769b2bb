/*
 * Checks C++ handlers that Java calls as if they implemented a Java interface. Java test classes
 * call a proxy, the bridge turns the arguments into JavaValue, the handler runs on the calling
 * thread, and its result or exception travels back to the Java caller. The jar must be on the
 * class path before the JVM starts, so suite set-up comes before the first Java call. Lifetime
 * tests compare process-wide proxy counts, so they first collect what earlier tests dropped and
 * wait for zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "JniTestSupport.h"
#include "platform/jni/Java.h"

using namespace platform::jni;

namespace {

constexpr const char* kListener = "bridgetest.Listener";

class JavaProxyTest : public ::testing::Test {
protected:
    // Runs before a fixture object exists, and so before the JavaClass members below are built.
    // UseTestJar changes nothing once the JVM runs, so doing this in the constructor body would be
    // too late if those members start it.
    static void SetUpTestSuite() { jnitest::UseTestJar(); }
    JavaClass caller_{"bridgetest.Caller"};
    JavaClass diagnostics_{"engine.bridge.Diagnostics"};
};

// One handler call seen from both sides: the C++ thread id and Java's name for the same thread.
// Holding both lets the test tie the handler to the thread Java reports.
struct Event {
    std::int32_t n;
    std::string text;
    std::thread::id thread;
    std::string javaThread;
};

TEST_F(JavaProxyTest, CallsFromAJavaThreadRunTheHandlerOnThatThreadInOrder) {
    std::mutex mutex;
    std::vector<Event> events;
    JavaClass diagnostics = diagnostics_;
    auto proxy = MakeJavaProxy(kListener, [&](const std::string& method, const std::vector<JavaValue>& args) {
        EXPECT_EQ(method, "onEvent");
        // Java is callable from inside the handler, on the Java thread.
        std::string javaThread = diagnostics.CallStatic<std::string>("currentThreadName");
        // Taken only after the nested Java call has returned, so the lock is never held while Java
        // code runs.
        std::lock_guard lock(mutex);
        // at() throws if Java passes fewer than two arguments, where operator[] would read past
        // the end.
        events.push_back({args.at(0).AsInt(), args.at(1).AsString(), std::this_thread::get_id(), javaThread});
        return JavaValue();
    });

    // Returns the name of the thread that made the calls. The handler captures locals by
    // reference, so it matters that Java joins that thread before this call returns.
    std::string threadName = caller_.CallStatic<std::string>("callOnThread", proxy, 3);

    // Java's join orders the writes, but a race detector cannot see it: read under the writers' lock.
    std::lock_guard lock(mutex);
    // Fatal, because the loop and the last check index into events.
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].n, i);
        EXPECT_EQ(events[i].text, "event " + std::to_string(i));
        EXPECT_EQ(events[i].javaThread, threadName);
        // Comparing each id with the first shows that one thread made all three calls; the last
        // check of the test then shows it was not the test's own thread.
        EXPECT_EQ(events[i].thread, events[0].thread);
    }
    EXPECT_EQ(threadName, "bridgetest-caller");
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
}

TEST_F(JavaProxyTest, HandlerResultsReturnToTheJavaCaller) {
    // One handler serves the whole interface and picks by method name. Each branch wraps the C++
    // type that matches the Java result: string, 32-bit int or 64-bit long.
    auto proxy = MakeJavaProxy(kListener, [](const std::string& method, const std::vector<JavaValue>& args) {
        if (method == "name") return JavaValue("cpp listener \xF0\x9F\x98\x80");
        if (method == "add") return JavaValue(args.at(0).AsInt() + args.at(1).AsInt());
        if (method == "scale")
            return JavaValue(static_cast<std::int64_t>(static_cast<double>(args.at(0).AsLong()) * args.at(1).AsDouble()));
        return JavaValue();
    });
    // The four bytes are one code point outside the 16-bit range, which Java stores as two chars.
    // JNI's modified UTF-8 would encode it differently, so equality shows the text crossed as
    // standard UTF-8 both ways.
    EXPECT_EQ(caller_.CallStatic<std::string>("name", proxy), "cpp listener \xF0\x9F\x98\x80");
    EXPECT_EQ(caller_.CallStatic<std::int32_t>("add", proxy, 2, 40), 42);
    // 10,000,000,000 does not fit in 32 bits, so a narrowed argument or result would show. Times
    // 1.5 it is 15,000,000,000, which a double holds exactly.
    EXPECT_EQ(caller_.CallStatic<std::int64_t>("scale", proxy, std::int64_t{10'000'000'000}, 1.5),
              std::int64_t{15'000'000'000});

    // Nothing returned for a primitive result gives Java its zero rather than a failure.
    auto silent = MakeJavaProxy(kListener, [](const std::string&, const std::vector<JavaValue>&) { return JavaValue(); });
    EXPECT_EQ(caller_.CallStatic<std::int32_t>("add", silent, 1, 2), 0);
    // A reference result has no zero, so the empty JavaValue arrives as null and reads back as
    // nullopt.
    EXPECT_EQ(caller_.CallStatic<std::optional<std::string>>("name", silent), std::nullopt);
}

TEST_F(JavaProxyTest, EqualsHashCodeAndToStringAreAnsweredWithoutTheHandler) {
    std::atomic<int> calls{0};
    // Both proxies get this handler, and calls is captured by reference, so a forwarded object
    // method on either one would raise the same counter.
    auto handler = [&](const std::string&, const std::vector<JavaValue>&) {
        ++calls;
        return JavaValue();
    };
    auto a = MakeJavaProxy(kListener, handler);
    auto b = MakeJavaProxy(kListener, handler);
    std::string answer = caller_.CallStatic<std::string>("objectMethods", a, b);
    // rfind with position 0 matches only at the start, which makes this a prefix test. What
    // follows the @ is left unchecked.
    EXPECT_EQ(answer.rfind("eq,ne,hash,bridgetest.Listener$NativeProxy@", 0), 0u) << answer;
    EXPECT_EQ(calls.load(), 0);
    // The same C++ proxy crosses as the same Java object while Java holds it.
    EXPECT_TRUE(a->JavaInstance().IsSameObject(a->JavaInstance()));
}

TEST_F(JavaProxyTest, CppExceptionInTheHandlerReachesTheJavaCallerAndTheProxyStaysUsable) {
    std::atomic<int> calls{0};
    auto proxy = MakeJavaProxy(kListener, [&](const std::string&, const std::vector<JavaValue>&) -> JavaValue {
        // Only the first call throws. The second must reach the same handler and return normally,
        // which is why calls ends at 2.
        if (++calls == 1) throw std::runtime_error("handler broke");
        return JavaValue();
    });
    EXPECT_EQ(caller_.CallStatic<std::string>("callCatching", proxy),
              "engine.bridge.NativeCallbackException: handler broke");
    // An empty string is what callCatching gives when nothing was thrown.
    EXPECT_EQ(caller_.CallStatic<std::string>("callCatching", proxy), "");
    EXPECT_EQ(calls.load(), 2);

    // A Java exception raised by a nested call inside the handler travels the same way.
    JavaClass kinds("bridgetest.Kinds");
    // The Java failure surfaces in C++ as an exception, leaves the handler uncaught and is wrapped
    // for the outer Java caller, so the final text carries both Java class names.
    auto nested = MakeJavaProxy(kListener, [&](const std::string&, const std::vector<JavaValue>&) {
        kinds.CallStatic("fail", "inner");
        return JavaValue();
    });
    EXPECT_EQ(caller_.CallStatic<std::string>("callCatching", nested),
              "engine.bridge.NativeCallbackException: java.lang.IllegalStateException: inner");
}

TEST_F(JavaProxyTest, HandlerErrorTextReachesJavaIntact) {
    const std::string text = "bad \xF0\x9F\x98\x80 caf\xC3\xA9";  // an emoji (a surrogate pair in Java) and an accent
    // The return type must be spelled out: with no return statement the lambda would be deduced as
    // void, which does not fit a handler that returns JavaValue.
    auto proxy = MakeJavaProxy(kListener, [&](const std::string&, const std::vector<JavaValue>&) -> JavaValue {
        throw std::runtime_error(text);
    });
    EXPECT_EQ(caller_.CallStatic<std::string>("callCatching", proxy),
              "engine.bridge.NativeCallbackException: " + text);
}

TEST_F(JavaProxyTest, ThousandDroppedProxiesAreFreedOnBothSidesAfterCollection) {
    ASSERT_EQ(diagnostics_.CallStatic<std::int32_t>("collectProxies", 0, std::int64_t{20000}), 0);
    // The C++ side may be freed a little after Java reports its own count as zero, so this polls
    // instead of checking once.
    ASSERT_TRUE(jnitest::Eventually([] { return JavaProxy::LiveCount() == 0; }));
    for (int i = 0; i < 1000; ++i) {
        auto proxy = MakeJavaProxy(kListener, [](const std::string&, const std::vector<JavaValue>&) {
            return JavaValue("p");
        });
        // The call makes the proxy cross into Java, so each pass leaves a Java object behind when
        // the shared_ptr goes out of scope.
        ASSERT_EQ(caller_.CallStatic<std::string>("name", proxy), "p");
    }
    // Only a lower bound can hold, since the garbage collector may run at any moment during the
    // loop.
    EXPECT_GE(JavaProxy::JavaLiveCount(), 1);  // not yet collected
    EXPECT_EQ(diagnostics_.CallStatic<std::int32_t>("collectProxies", 0, std::int64_t{20000}), 0);
    EXPECT_TRUE(jnitest::Eventually([] { return JavaProxy::LiveCount() == 0; }))
        << JavaProxy::LiveCount() << " C++ proxies alive";
}

TEST_F(JavaProxyTest, JavaKeepsTheCppProxyAliveUntilItDropsIt) {
    // Shared with the handler by copy, because the handler outlives the block that creates it.
    auto count = std::make_shared<std::atomic<int>>(0);
    ASSERT_EQ(diagnostics_.CallStatic<std::int32_t>("collectProxies", 0, std::int64_t{20000}), 0);
    ASSERT_TRUE(jnitest::Eventually([] { return JavaProxy::LiveCount() == 0; }));
    {
        auto proxy = MakeJavaProxy(kListener, [count](const std::string&, const std::vector<JavaValue>& args) {
            *count += args.at(0).AsInt();
            return JavaValue();
        });
        // Java stores the instance. Leaving the block then drops the last C++ shared_ptr, and the
        // proxy must live on through Java's reference alone.
        caller_.CallStatic("hold", proxy->JavaInstance());
    }
    // C++ holds no reference now; Java does.
    EXPECT_EQ(diagnostics_.CallStatic<std::int32_t>("collectProxies", 0, std::int64_t{300}), 1);
    EXPECT_EQ(JavaProxy::LiveCount(), 1);
    EXPECT_EQ(caller_.CallStatic<std::int32_t>("callHeld", 5), 1);
    // The handler adds its argument, so count goes from 0 to 5 only if the handler and its
    // captures survived the block.
    EXPECT_EQ(count->load(), 5);

    // Removes the last reference on either side, so both counts can now fall to zero.
    caller_.CallStatic("dropAll");
    EXPECT_EQ(diagnostics_.CallStatic<std::int32_t>("collectProxies", 0, std::int64_t{20000}), 0);
    EXPECT_TRUE(jnitest::Eventually([] { return JavaProxy::LiveCount() == 0; }));
}

TEST_F(JavaProxyTest, ProxyOfAnUnknownInterfaceOrOutsideSharedPtrIsRefused) {
    // Creating the proxy does not look the interface up. The name is resolved when the proxy first
    // crosses into Java, so the exception comes from the call below.
    auto unknown = MakeJavaProxy("no.such.Listener", [](const std::string&, const std::vector<JavaValue>&) {
        return JavaValue();
    });
    EXPECT_THROW(caller_.CallStatic<std::string>("name", unknown), JavaClassNotFound);

    // No shared_ptr owns this object, so Java could not share in keeping it alive. The bridge has
    // to refuse it, with a message that names std::make_shared.
    FunctionProxy onStack(kListener, [](const std::string&, const std::vector<JavaValue>&) { return JavaValue(); });
    try {
        caller_.CallStatic<std::string>("name", onStack);
        FAIL() << "no exception";
    } catch (const JavaError& e) {
        EXPECT_NE(std::string(e.what()).find("std::make_shared"), std::string::npos) << e.what();
    }
}

}  // namespace
