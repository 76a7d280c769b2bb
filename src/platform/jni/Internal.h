#pragma once
// Bridge internals shared by the implementation files.
#include <jni.h>

#include <memory>

namespace platform::jni {
class JavaProxy;
}

namespace platform::jni::detail {

// Classes and members the bridge itself uses, looked up once when the JVM starts.
struct Core {
    jclass classClass, throwable, string, stringArray, number, boolean, integer, longClass, floatClass, doubleClass,
        character, reflect, handler, nativeCallbackException, illegalState, noSuchMethod, noSuchField;
    jmethodID classGetName, throwableGetMessage, reflectFindMethod, reflectFindField, reflectStackTrace,
        handlerCreate, handlerLiveCount, booleanValueOf, booleanValue, integerValueOf, numberIntValue,
        longValueOf, longValue, floatValueOf, floatValue, doubleValueOf, doubleValue, charValue;
};

const Core& CoreRefs();

// Java's references to C++ proxies: one per Java proxy object, handed to Java as its handle. Kept in a registry
// so that only handles made here are honoured (and leak checkers see what Java holds).
jlong NewProxyHandle(std::shared_ptr<JavaProxy> proxy);
std::shared_ptr<JavaProxy> ProxyFromHandle(jlong handle);  // null for an unknown handle
void ReleaseProxyHandle(jlong handle);
// Called once, right after the JVM is available, on the thread that started it.
void InitCore(JNIEnv* env);
void RegisterBridgeNatives(JNIEnv* env);

}  // namespace platform::jni::detail
