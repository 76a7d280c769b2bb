#include <fmt/format.h>

#include "platform/jni/Internal.h"
#include "platform/jni/Java.h"

namespace platform::jni {
namespace {
std::atomic<std::int64_t> gLiveProxies{0};
}

JavaProxy::JavaProxy(std::string interfaceName) : interface_(std::move(interfaceName)) { ++gLiveProxies; }

JavaProxy::~JavaProxy() {
    --gLiveProxies;
    if (weak_ && !Jvm::ShuttingDown()) Jvm::Env()->DeleteWeakGlobalRef(weak_);
}

jobject JavaProxy::NewLocalInstance(JNIEnv* env) {
    std::lock_guard lock(mutex_);
    if (weak_) {
        if (jobject live = env->NewLocalRef(weak_)) return live;
        env->DeleteWeakGlobalRef(weak_);
        weak_ = nullptr;
    }
    std::shared_ptr<JavaProxy> self = weak_from_this().lock();
    if (!self)
        throw JavaError(fmt::format("the proxy of {} is not owned by a std::shared_ptr (make it with std::make_shared)",
                                    interface_));
    // Java's reference to this object: released by the Java proxy's cleaner.
    auto* holder = new std::shared_ptr<JavaProxy>(std::move(self));
    const auto& core = detail::CoreRefs();
    jstring name;
    try {
        name = detail::NewString(env, interface_);
    } catch (...) {
        delete holder;
        throw;
    }
    jobject proxy =
        env->CallStaticObjectMethod(core.handler, core.handlerCreate, name, reinterpret_cast<jlong>(holder));
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        delete holder;
        try {
            detail::ThrowIfPending(env);
        } catch (const JavaException& e) {
            if (e.JavaClassName() == "java.lang.ClassNotFoundException") throw JavaClassNotFound(interface_);
            throw;
        }
    }
    weak_ = env->NewWeakGlobalRef(proxy);
    return proxy;
}

JavaObject JavaProxy::JavaInstance() {
    JNIEnv* env = Jvm::Env();
    return JavaObject::Adopt(env, NewLocalInstance(env));
}

std::int64_t JavaProxy::LiveCount() { return gLiveProxies.load(); }

int JavaProxy::JavaLiveCount() {
    JNIEnv* env = Jvm::Env();
    const auto& core = detail::CoreRefs();
    jint n = env->CallStaticIntMethod(core.handler, core.handlerLiveCount);
    detail::ThrowIfPending(env);
    return n;
}

}  // namespace platform::jni
