#pragma once
// The process's one JVM: created on first use (never destroyed), class path = the project's jar.
// Threads that call Java are attached on their first call and detached when they exit.
#include <jni.h>

#include <string>
#include <vector>

namespace platform::jni {

class Jvm {
public:
    // Before the first Java call only (throws JavaError once the JVM runs).
    static void AddClassPath(const std::string& path);
    static void AddOption(const std::string& option);

    // The JVM, started when needed. Throws JavaError when it cannot start.
    static JavaVM* Vm();
    // The calling thread's environment; attaches the thread when needed. Any thread.
    static JNIEnv* Env();
    static bool Running();

    // The project's jar: $LANTERN_JAR, else <app>/java/lantern.jar when present, else the build tree's jar.
    static std::string JarPath();
    // Class path of the running JVM (empty before start).
    static std::string ClassPath();

    // Set once the process has begun to exit: native callbacks are refused, references are left to the OS.
    static bool ShuttingDown();
};

}  // namespace platform::jni
