// Native methods of the bridge's Java classes, registered when the JVM starts.
#include <memory>

#include "platform/jni/Internal.h"
#include "platform/jni/Java.h"
#include "platform/jni/SceneMessages.h"

namespace platform::jni::detail {
namespace {

// The message crosses as UTF-16 (ThrowNew would read it as modified UTF-8).
void ThrowToJava(JNIEnv* env, jclass cls, const char* message) {
    // Most JNI functions must not be called with an exception pending, so any earlier one is
    // dropped in favour of the new one.
    env->ExceptionClear();
    jmethodID ctor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    jstring text = nullptr;
    try {
        if (ctor) text = NewString(env, message);
    } catch (const std::exception&) {
        // A failed conversion is swallowed here: text stays null and the ThrowNew fallback below
        // reports the message instead.
        env->ExceptionClear();
    }
    auto error = ctor && text ? static_cast<jthrowable>(env->NewObject(cls, ctor, text)) : nullptr;
    if (text) env->DeleteLocalRef(text);
    if (!error) {
        env->ExceptionClear();
        env->ThrowNew(cls, message);
        return;
    }
    env->Throw(error);
    env->DeleteLocalRef(error);
}

// Runs a Java call on the C++ proxy: handle to object, boxed arguments to JavaValues, Invoke, then
// the result boxed again. No C++ exception may unwind into Java frames, so each failure inside the
// try becomes a pending Java exception, and the null returned with it is ignored by the JVM.
jobject JNICALL Dispatch(JNIEnv* env, jclass, jlong handle, jstring method, jobjectArray args) {
    const Core& core = CoreRefs();
    if (Jvm::ShuttingDown()) {
        ThrowToJava(env, core.illegalState, "the native side is shutting down");
        return nullptr;
    }
    // This local shared_ptr keeps the proxy alive until Invoke returns, even if the handle is
    // released meanwhile.
    std::shared_ptr<JavaProxy> self = ProxyFromHandle(handle);
    if (!self) {
        ThrowToJava(env, core.illegalState, "unknown native proxy handle");
        return nullptr;
    }
    try {
        std::string name = ToStdString(env, method);
        std::vector<JavaValue> values;
        // A null array counts as no arguments.
        jsize n = args ? env->GetArrayLength(args) : 0;
        values.reserve(static_cast<std::size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            jobject a = env->GetObjectArrayElement(args, i);
            ThrowIfPending(env);
            values.push_back(FromBoxed(env, a));
            // Local references otherwise last until the native method returns, so a long argument
            // list would pile them up.
            if (a) env->DeleteLocalRef(a);
        }
        JavaValue result = self->Invoke(name, values);
        return ToBoxed(env, result);
    } catch (const std::exception& e) {
        ThrowToJava(env, core.nativeCallbackException, e.what());
    } catch (...) {
        ThrowToJava(env, core.nativeCallbackException, "unknown native error");
    }
    return nullptr;
}

// May run the proxy's destructor on the calling Java thread when the handle held the last
// reference.
void JNICALL Release(JNIEnv*, jclass, jlong handle) {
    // At process exit the native side may already be torn down: leave the object to the OS.
    if (Jvm::ShuttingDown()) return;
    ReleaseProxyHandle(handle);
}

// Java sees only failures to convert or queue the strings. Delivery happens later, so a missing
// target never reaches the sender as an exception.
void JNICALL SendSceneMessage(JNIEnv* env, jclass, jstring objectName, jstring method, jstring text) {
    try {
        SceneMessages::Queue(ToStdString(env, objectName), ToStdString(env, method), ToStdString(env, text));
    } catch (const std::exception& e) {
        ThrowToJava(env, CoreRefs().illegalState, e.what());
    }
}

void Register(JNIEnv* env, const char* className, const JNINativeMethod* methods, jint count) {
    jclass cls = env->FindClass(className);
    if (!cls) {
        // FindClass leaves a Java exception pending; it is cleared so that the C++ error alone
        // carries the failure.
        env->ExceptionClear();
        throw JavaError(std::string("the bridge's class ") + className + " is missing from the class path");
    }
    jint rc = env->RegisterNatives(cls, methods, count);
    env->DeleteLocalRef(cls);
    if (rc != JNI_OK) {
        env->ExceptionClear();
        throw JavaError(std::string("could not register the native methods of ") + className);
    }
}

}  // namespace

// Start calls this after InitCore, since Dispatch relies on the core references, and before it
// publishes the VM. The Java methods must be static, because the functions take a jclass, and must
// match these signatures exactly: "(J)V" is one long and no result. The counts passed below must
// equal the array lengths.
void RegisterBridgeNatives(JNIEnv* env) {
    static const JNINativeMethod handler[] = {
        {const_cast<char*>("dispatch"),
         const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
         reinterpret_cast<void*>(&Dispatch)},
        {const_cast<char*>("release"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&Release)},
    };
    static const JNINativeMethod messages[] = {
        {const_cast<char*>("send"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&SendSceneMessage)},
    };
    Register(env, "engine/bridge/NativeInvocationHandler", handler, 2);
    Register(env, "engine/bridge/SceneMessages", messages, 1);
}

}  // namespace platform::jni::detail
