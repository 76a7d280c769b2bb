#pragma once
// Bridge internals shared by the implementation files.
#include <jni.h>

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
// Called once, right after the JVM is available, on the thread that started it.
void InitCore(JNIEnv* env);
void RegisterBridgeNatives(JNIEnv* env);

}  // namespace platform::jni::detail
