#include "platform/jni/Jvm.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "engine/App.h"
#include "platform/jni/Errors.h"
#include "platform/jni/Internal.h"

#ifndef LANTERN_BUILD_JAR
#define LANTERN_BUILD_JAR ""
#endif
#ifndef LANTERN_JVM_LIBRARY
#define LANTERN_JVM_LIBRARY "libjvm.so"
#endif

namespace platform::jni {
namespace {

constexpr jint kVersion = JNI_VERSION_1_6;

// The two entry points of the JVM library. The library is loaded at the first Java call, so a program that makes
// none never maps it; a JVM already in the process (a Java host) is used as it is.
struct JvmEntryPoints {
    jint (*getCreated)(JavaVM**, jsize, jsize*) = nullptr;
    jint (*create)(JavaVM**, void**, void*) = nullptr;
};
const JvmEntryPoints& EntryPoints() {  // under S().mutex
    static JvmEntryPoints entries;
    if (entries.create) return entries;
    void* handle = nullptr;
    if (dlsym(RTLD_DEFAULT, "JNI_CreateJavaVM")) {
        handle = RTLD_DEFAULT;
    } else {
        handle = dlopen(LANTERN_JVM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char* why = dlerror();
            throw JavaError(fmt::format("cannot load the JVM library {}: {}", LANTERN_JVM_LIBRARY, why ? why : "unknown"));
        }
    }
    auto getCreated = reinterpret_cast<decltype(entries.getCreated)>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
    auto create = reinterpret_cast<decltype(entries.create)>(dlsym(handle, "JNI_CreateJavaVM"));
    if (!getCreated || !create) throw JavaError(fmt::format("{} lacks the JNI entry points", LANTERN_JVM_LIBRARY));
    entries.getCreated = getCreated;
    entries.create = create;
    return entries;
}

// Process-lifetime state: never destroyed, so Java threads may use it while the process exits.
struct State {
    std::mutex mutex;
    std::vector<std::string> classPath;
    std::vector<std::string> options;
    std::string classPathText;
};
State& S() {
    static State* s = new State;
    return *s;
}

std::atomic<JavaVM*> gVm{nullptr};
std::atomic<bool> gShuttingDown{false};
std::atomic<int> gAttachCount{0};

// The thread's environment. Trivially destructible, so it stays valid while the thread's thread-local objects
// (which may hold Java references) are destroyed.
thread_local JNIEnv* tEnv = nullptr;

// Detaches, at thread exit, a thread that the bridge attached. A key's destructor runs after the thread's
// thread-local objects are destroyed, so their references are released while the thread is still attached.
// exit() runs no key destructors: the main thread stays attached while static objects are destroyed.
pthread_key_t DetachKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        if (pthread_key_create(&k, [](void*) {
                tEnv = nullptr;
                JavaVM* vm = gVm.load();
                if (vm && !gShuttingDown.load()) vm->DetachCurrentThread();
            }) != 0)
            throw JavaError("could not create the thread key that detaches threads from the JVM");
        return k;
    }();
    return key;
}
void DetachAtThreadExit() { pthread_setspecific(DetachKey(), reinterpret_cast<void*>(1)); }

bool IsProcessMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

JNIEnv* AttachCurrent(JavaVM* vm) {
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), kVersion);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) throw JavaError(fmt::format("JNI GetEnv failed with code {}", rc));
    std::string name = fmt::format("lantern-native-{}", gAttachCount.fetch_add(1) + 1);
    JavaVMAttachArgs args{kVersion, name.data(), nullptr};
    DetachKey();  // made before attaching, so that a failure leaves the thread detached
    rc = vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) throw JavaError(fmt::format("could not attach the thread to the JVM (code {})", rc));
    DetachAtThreadExit();
    return env;
}

JavaVM* Start() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (JavaVM* vm = gVm.load()) return vm;

    const JvmEntryPoints& jvm = EntryPoints();
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jsize count = 0;
    if (jvm.getCreated(&vm, 1, &count) == JNI_OK && count > 0) {
        // A VM made by the host: use it as it is.
        env = AttachCurrent(vm);
    } else {
        std::string jar = Jvm::JarPath();
        if (!std::filesystem::exists(jar))
            throw JavaError(fmt::format("the project's jar was not found at {} (set LANTERN_JAR to its path)", jar));
        s.classPathText = jar;
        for (const auto& p : s.classPath) s.classPathText += ":" + p;
        std::vector<std::string> opts{"-Djava.class.path=" + s.classPathText, "-Xrs"};
        opts.insert(opts.end(), s.options.begin(), s.options.end());
        std::vector<JavaVMOption> jopts(opts.size());
        for (std::size_t i = 0; i < opts.size(); ++i) jopts[i].optionString = opts[i].data();
        JavaVMInitArgs init{};
        init.version = JNI_VERSION_1_8;
        init.nOptions = static_cast<jint>(jopts.size());
        init.options = jopts.data();
        init.ignoreUnrecognized = JNI_FALSE;
        jint rc = jvm.create(&vm, reinterpret_cast<void**>(&env), &init);
        if (rc != JNI_OK)
            throw JavaError(fmt::format("could not create the Java VM (code {}); class path {}", rc, s.classPathText));
        // The creating thread is attached by the create call; detach it at exit unless it is the process's
        // main thread, which keeps its attachment until the process ends.
        if (!IsProcessMainThread()) DetachAtThreadExit();
        std::atexit([] { gShuttingDown.store(true); });
    }
    detail::InitCore(env);
    detail::RegisterBridgeNatives(env);
    tEnv = env;
    gVm.store(vm);
    return vm;
}

}  // namespace

void Jvm::AddClassPath(const std::string& path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (gVm.load()) throw JavaError("the JVM is running: class path entries must be added before the first Java call");
    s.classPath.push_back(std::filesystem::absolute(path).string());
}

void Jvm::AddOption(const std::string& option) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (gVm.load()) throw JavaError("the JVM is running: options must be added before the first Java call");
    s.options.push_back(option);
}

JavaVM* Jvm::Vm() {
    if (JavaVM* vm = gVm.load()) return vm;
    return Start();
}

JNIEnv* Jvm::Env() {
    if (tEnv) return tEnv;
    JavaVM* vm = Vm();
    if (tEnv) return tEnv;  // this thread started the VM
    tEnv = AttachCurrent(vm);
    return tEnv;
}

bool Jvm::Running() { return gVm.load() != nullptr; }

std::string Jvm::JarPath() {
    if (const char* env = std::getenv("LANTERN_JAR"); env && *env) return env;
    std::filesystem::path app = std::filesystem::path(engine::App::AppDir()) / "java" / "lantern.jar";
    std::error_code ec;
    if (std::filesystem::exists(app, ec)) return app.string();
    return LANTERN_BUILD_JAR;
}

std::string Jvm::ClassPath() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.classPathText;
}

bool Jvm::ShuttingDown() { return gShuttingDown.load(); }

}  // namespace platform::jni
