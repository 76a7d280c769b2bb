/*
 * Fetches the Java objects that SDK calls start from. Each function opens a class handle, obtains
 * one object through a static method or field, and disposes of the class handle before returning
 * the object, which does not depend on it.
 */
#include "kovasdk/core/NativeSdk.h"

namespace KovaSDK {

platform::jni::JavaObject NativeSdk::Instance() {
    platform::jni::JavaClass cls(kKovaSDKClass);
    auto instance = cls.CallStatic<platform::jni::JavaObject>(kGetInstance);
    cls.Dispose();
    return instance;
}

platform::jni::JavaObject NativeSdk::CurrentActivity() {
    platform::jni::JavaClass cls(kPlayerClass);
    auto activity = cls.GetStatic<platform::jni::JavaObject>(kCurrentActivity);
    cls.Dispose();
    return activity;
}

platform::jni::JavaObject NativeSdk::AdPlatform(const char* name) {
    platform::jni::JavaClass cls(kADPlatformClass);
    auto platform = cls.GetStatic<platform::jni::JavaObject>(name);
    cls.Dispose();
    return platform;
}

}  // namespace KovaSDK
