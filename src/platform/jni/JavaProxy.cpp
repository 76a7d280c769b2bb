/*
 * Lets Java hold C++ proxy objects through opaque handles. A handle is the address of a
 * heap-allocated shared_ptr, and a locked set of live addresses decides whether one may be
 * dereferenced. Ownership runs one way: the Java proxy keeps the C++ object alive through its
 * handle, while the C++ object keeps only a weak reference to the Java proxy.
 */
#include <fmt/format.h>

#include <unordered_set>

#include "platform/jni/Internal.h"
#include "platform/jni/Java.h"

namespace platform::jni {
namespace {
std::atomic<std::int64_t> gLiveProxies{0};

struct Handles {
    std::mutex mutex;
    std::unordered_set<std::shared_ptr<JavaProxy>*> live;
};
Handles& H() {
    static Handles* h = new Handles;  // never freed: the cleaner thread may release handles during exit
    return *h;
}
}  // namespace

namespace detail {

jlong NewProxyHandle(std::shared_ptr<JavaProxy> proxy) {
    auto* holder = new std::shared_ptr<JavaProxy>(std::move(proxy));
    std::lock_guard lock(H().mutex);
    H().live.insert(holder);
    return reinterpret_cast<jlong>(holder);
}

// Checks membership before dereferencing, so zero or a released handle yields null. The copy is
// made under the lock, so a concurrent release cannot free the holder midway.
std::shared_ptr<JavaProxy> ProxyFromHandle(jlong handle) {
    auto* holder = reinterpret_cast<std::shared_ptr<JavaProxy>*>(handle);
    std::lock_guard lock(H().mutex);
    return H().live.count(holder) ? *holder : nullptr;
}

void ReleaseProxyHandle(jlong handle) {
    auto* holder = reinterpret_cast<std::shared_ptr<JavaProxy>*>(handle);
    {
        std::lock_guard lock(H().mutex);
        // Only the caller whose erase succeeds goes on to delete, so two racing releases free the
        // holder once.
        if (!H().live.erase(holder)) return;
    }
    delete holder;  // may destroy the proxy: outside the lock
}

}  // namespace detail

JavaProxy::JavaProxy(std::string interfaceName) : interface_(std::move(interfaceName)) { ++gLiveProxies; }

JavaProxy::~JavaProxy() {
    --gLiveProxies;
    if (weak_ && !Jvm::ShuttingDown()) Jvm::Env()->DeleteWeakGlobalRef(weak_);
}

jobject JavaProxy::NewLocalInstance(JNIEnv* env) {
    // Held from the check to the store of weak_, so two threads cannot each create a Java proxy.
    std::lock_guard lock(mutex_);
    if (weak_) {
        // NewLocalRef returns null once the Java proxy has been collected; a new one is then made
        // with its own handle.
        if (jobject live = env->NewLocalRef(weak_)) return live;
        env->DeleteWeakGlobalRef(weak_);
        weak_ = nullptr;
    }
    std::shared_ptr<JavaProxy> self = weak_from_this().lock();
    if (!self)
        throw JavaError(fmt::format("the proxy of {} is not owned by a std::shared_ptr (make it with std::make_shared)",
                                    interface_));
    const auto& core = detail::CoreRefs();
    jstring name = detail::NewString(env, interface_);
    // Java's reference to this object: released by the Java proxy's cleaner.
    jlong handle = detail::NewProxyHandle(std::move(self));
    jobject proxy = env->CallStaticObjectMethod(core.handler, core.handlerCreate, name, handle);
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        // No Java proxy was returned to own the handle, so it is given back here.
        detail::ReleaseProxyHandle(handle);
        try {
            detail::ThrowIfPending(env);
        } catch (const JavaException& e) {
            if (e.JavaClassName() == "java.lang.ClassNotFoundException") throw JavaClassNotFound(interface_);
            throw;
        }
    }
    // A strong global reference would form a cycle with the handle, and neither side could be
    // freed.
    weak_ = env->NewWeakGlobalRef(proxy);
    return proxy;
}

JavaObject JavaProxy::JavaInstance() {
    JNIEnv* env = Jvm::Env();
    return JavaObject::Adopt(env, NewLocalInstance(env));
}

std::int64_t JavaProxy::LiveCount() { return gLiveProxies.load(); }

// Unlike LiveCount, this starts the JVM if it is not running.
int JavaProxy::JavaLiveCount() {
    JNIEnv* env = Jvm::Env();
    const auto& core = detail::CoreRefs();
    jint n = env->CallStaticIntMethod(core.handler, core.handlerLiveCount);
    detail::ThrowIfPending(env);
    return n;
}

}  // namespace platform::jni
