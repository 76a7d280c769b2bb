#pragma once
// Java objects and classes by name, instance and static calls, fields, and Java interfaces implemented by
// C++ proxies. Method signatures come from the C++ types of the arguments and of the result:
//   bool Z, std::int32_t I, std::int64_t J, float F, double D, texts (std::string, string views, C strings)
//   String, std::optional<std::string> String or null, std::vector<std::string> String[], JavaObject its
//   class, proxies their interface, JavaValue what it holds, nullptr any reference type (null).
// Results: void, the types above, and JavaObject/JavaValue for any reference type. Texts cross as UTF-16.
// Local references are freed before a call returns; objects hold global references.
// Threads: any thread (attached to the JVM on its first call); the class and member caches are shared under a
// lock. A proxy's Invoke runs on the Java thread that called it.
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/jni/Errors.h"
#include "platform/jni/Jvm.h"

namespace platform::jni {

class JavaObject;
class JavaValue;
class JavaProxy;

namespace detail {

struct ClassEntry {
    std::string name;      // java.lang.String
    std::string internal;  // java/lang/String
    jclass cls = nullptr;  // global, kept for the process
};

// Cached lookups; throw JavaClassNotFound / JavaMemberNotFound.
const ClassEntry& ClassByName(JNIEnv* env, const std::string& className);
const ClassEntry& ClassOf(JNIEnv* env, jobject object);
jmethodID Method(JNIEnv* env, const ClassEntry& cls, const std::string& name, const std::string& argKinds,
                 std::string_view returnKind, bool isStatic);
// For writes, kind is the value's kind and the field's type must accept it.
jfieldID Field(JNIEnv* env, const ClassEntry& cls, const std::string& name, std::string_view kind, bool isStatic,
               bool forWrite = false);

// A pending Java exception becomes a JavaException (the exception is cleared).
void ThrowIfPending(JNIEnv* env);

jstring NewString(JNIEnv* env, std::string_view utf8);  // local reference
std::string ToStdString(JNIEnv* env, jstring s);       // null gives ""
jobjectArray NewStringArray(JNIEnv* env, const std::vector<std::string>& items);
std::vector<std::string> ToStringVector(JNIEnv* env, jobjectArray array);  // null elements give ""

// Boxing for proxy calls and JavaValue results.
JavaValue FromBoxed(JNIEnv* env, jobject object);
jobject ToBoxed(JNIEnv* env, const JavaValue& value);  // local reference or null

// Arguments of one call: the JNI values, their kinds, and the local references freed afterwards.
class ArgPack {
public:
    explicit ArgPack(JNIEnv* env) : env_(env) {}
    ~ArgPack();
    ArgPack(const ArgPack&) = delete;
    ArgPack& operator=(const ArgPack&) = delete;

    void Primitive(char kind, jvalue value);
    void String(std::string_view text);
    void NullOf(std::string_view kind);  // "Ljava/lang/String;" or "L*;" (any reference type)
    void Strings(const std::vector<std::string>& items);
    void Object(const JavaObject& object);
    void Value(const JavaValue& value);
    void Proxy(JavaProxy& proxy);

    const jvalue* Values() const { return values_.data(); }
    const std::string& Kinds() const { return kinds_; }

private:
    void Local(std::string_view kind, jobject local);
    JNIEnv* env_;
    std::vector<jvalue> values_;
    std::vector<jobject> locals_;
    std::string kinds_;
};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};
template <class>
inline constexpr bool kUnsupported = false;

template <class T>
void AddArg(ArgPack& pack, const T& value);

enum class Kind { Void, Bool, Int, Long, Float, Double, Object };

template <class R>
constexpr Kind KindOf();
template <class R>
constexpr std::string_view ReturnKind();

jvalue CallRaw(JNIEnv* env, Kind kind, jobject target, jclass cls, jmethodID method, const jvalue* args);
jobject NewObjectRaw(JNIEnv* env, jclass cls, jmethodID ctor, const jvalue* args);
jvalue GetFieldRaw(JNIEnv* env, Kind kind, jobject target, jclass cls, jfieldID field);
void SetFieldRaw(JNIEnv* env, char kind, jobject target, jclass cls, jfieldID field, jvalue value);

template <class R>
R FromRaw(JNIEnv* env, jvalue raw);

}  // namespace detail

// A Java object held by a global reference (released on destruction or Dispose).
class JavaObject {
public:
    JavaObject() = default;
    JavaObject(std::nullptr_t) {}
    // Constructs a new object of the class with the constructor matching the arguments.
    template <class... A>
    explicit JavaObject(const std::string& className, const A&... args);
    JavaObject(const JavaObject& other);
    JavaObject(JavaObject&& other) noexcept;
    JavaObject& operator=(const JavaObject& other);
    JavaObject& operator=(JavaObject&& other) noexcept;
    ~JavaObject();

    // Takes over a local reference (deleted here).
    static JavaObject Adopt(JNIEnv* env, jobject local);
    // A new global reference to any reference.
    static JavaObject Wrap(JNIEnv* env, jobject object);

    bool IsNull() const { return ref_ == nullptr; }
    explicit operator bool() const { return ref_ != nullptr; }
    jobject Handle() const { return ref_; }
    // Runtime class name, e.g. "java.lang.String"; "" for null.
    std::string ClassName() const;
    bool IsInstanceOf(const std::string& className) const;
    bool IsSameObject(const JavaObject& other) const;
    // The object's toString(); "null" for null.
    std::string ToString() const;

    template <class R = void, class... A>
    R Call(const std::string& method, const A&... args) const;
    template <class T>
    T Get(const std::string& field) const;
    template <class T>
    void Set(const std::string& field, const T& value) const;

    void Dispose();

private:
    const detail::ClassEntry& Entry(JNIEnv* env, const char* what) const;
    jobject ref_ = nullptr;
    mutable std::atomic<const detail::ClassEntry*> cls_{nullptr};
};

// A Java class by name (dots, nested classes with '$').
class JavaClass {
public:
    explicit JavaClass(const std::string& className);
    JavaClass(const JavaClass& other);
    JavaClass& operator=(const JavaClass& other);
    ~JavaClass();

    const std::string& Name() const { return entry_->name; }
    jclass Handle() const { return ref_; }
    bool IsNull() const { return ref_ == nullptr; }

    template <class R = void, class... A>
    R CallStatic(const std::string& method, const A&... args) const;
    template <class T>
    T GetStatic(const std::string& field) const;
    template <class T>
    void SetStatic(const std::string& field, const T& value) const;
    template <class... A>
    JavaObject New(const A&... args) const;

    // Releases this handle; the class stays usable through new handles.
    void Dispose();

private:
    void Check(const char* what) const;
    const detail::ClassEntry* entry_;
    jclass ref_ = nullptr;
};

// A value crossing the bridge without a static type: proxy arguments and results.
class JavaValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
                                 std::vector<std::string>, JavaObject>;
    JavaValue() = default;
    JavaValue(std::nullptr_t) {}
    JavaValue(bool v) : v_(v) {}
    JavaValue(std::int32_t v) : v_(v) {}
    JavaValue(std::int64_t v) : v_(v) {}
    JavaValue(float v) : v_(v) {}
    JavaValue(double v) : v_(v) {}
    JavaValue(std::string v) : v_(std::move(v)) {}
    JavaValue(const char* v) : v_(std::string(v)) {}
    JavaValue(std::optional<std::string> v) {
        if (v) v_ = std::move(*v);
    }
    JavaValue(std::vector<std::string> v) : v_(std::move(v)) {}
    JavaValue(JavaObject v) {
        if (!v.IsNull()) v_ = std::move(v);
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    // Accessors throw JavaError naming both kinds when the value is of another kind; numbers widen.
    bool AsBool() const;
    std::int32_t AsInt() const;
    std::int64_t AsLong() const;
    float AsFloat() const;
    double AsDouble() const;
    const std::string& AsString() const;
    std::optional<std::string> AsOptionalString() const;  // null gives nullopt
    const std::vector<std::string>& AsStringArray() const;
    const JavaObject& AsObject() const;
    // "null", "boolean", "int", "long", "float", "double", "String", "String[]" or "object"
    const char* KindName() const;
    const Variant& Get() const { return v_; }

private:
    Variant v_;
};

// A Java interface implemented in C++. Make it with std::make_shared; the Java proxy object is made when it
// first crosses to Java. Java's reference keeps the C++ object alive, and the C++ side holds only a weak
// reference to the Java object, so each side is freed once both have dropped it. Invoke runs on the calling
// Java thread; an exception it throws reaches the Java caller as engine.bridge.NativeCallbackException.
// equals, hashCode and toString are answered on the Java side (identity).
class JavaProxy : public std::enable_shared_from_this<JavaProxy> {
public:
    explicit JavaProxy(std::string interfaceName);
    virtual ~JavaProxy();
    JavaProxy(const JavaProxy&) = delete;
    JavaProxy& operator=(const JavaProxy&) = delete;

    const std::string& InterfaceName() const { return interface_; }
    virtual JavaValue Invoke(const std::string& method, const std::vector<JavaValue>& args) = 0;

    // The Java object (a strong reference: holding it keeps this proxy alive).
    JavaObject JavaInstance();
    // A local reference to the Java object, made when Java no longer has one.
    jobject NewLocalInstance(JNIEnv* env);

    // C++ proxies alive.
    static std::int64_t LiveCount();
    // Java proxy objects not yet collected.
    static int JavaLiveCount();

private:
    std::string interface_;
    std::mutex mutex_;
    jweak weak_ = nullptr;
};

// A proxy whose calls run handler(method, args).
class FunctionProxy : public JavaProxy {
public:
    using Handler = std::function<JavaValue(const std::string&, const std::vector<JavaValue>&)>;
    FunctionProxy(std::string interfaceName, Handler handler)
        : JavaProxy(std::move(interfaceName)), handler_(std::move(handler)) {}
    JavaValue Invoke(const std::string& method, const std::vector<JavaValue>& args) override {
        return handler_(method, args);
    }

private:
    Handler handler_;
};

inline std::shared_ptr<FunctionProxy> MakeJavaProxy(std::string interfaceName, FunctionProxy::Handler handler) {
    return std::make_shared<FunctionProxy>(std::move(interfaceName), std::move(handler));
}

// ---- templates ----

namespace detail {

template <class T>
void AddArg(ArgPack& pack, const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        jvalue v{};
        v.z = value ? JNI_TRUE : JNI_FALSE;
        pack.Primitive('Z', v);
    } else if constexpr (std::is_same_v<D, std::int32_t>) {
        jvalue v{};
        v.i = value;
        pack.Primitive('I', v);
    } else if constexpr (std::is_same_v<D, std::int64_t> || std::is_same_v<D, long long>) {
        jvalue v{};
        v.j = static_cast<jlong>(value);
        pack.Primitive('J', v);
    } else if constexpr (std::is_same_v<D, float>) {
        jvalue v{};
        v.f = value;
        pack.Primitive('F', v);
    } else if constexpr (std::is_same_v<D, double>) {
        jvalue v{};
        v.d = value;
        pack.Primitive('D', v);
    } else if constexpr (std::is_same_v<D, std::optional<std::string>>) {
        if (value) pack.String(*value);
        else pack.NullOf("Ljava/lang/String;");
    } else if constexpr (std::is_same_v<D, std::nullopt_t>) {
        pack.NullOf("Ljava/lang/String;");
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        pack.NullOf("L*;");
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        pack.String(std::string_view(value));
    } else if constexpr (std::is_same_v<D, std::vector<std::string>>) {
        pack.Strings(value);
    } else if constexpr (std::is_same_v<D, JavaObject>) {
        pack.Object(value);
    } else if constexpr (std::is_same_v<D, JavaValue>) {
        pack.Value(value);
    } else if constexpr (IsSharedPtr<D>::value) {
        static_assert(std::is_base_of_v<JavaProxy, typename IsSharedPtr<D>::Element>,
                      "a shared_ptr argument must hold a JavaProxy");
        if (value) pack.Proxy(const_cast<JavaProxy&>(static_cast<const JavaProxy&>(*value)));
        else pack.NullOf("L*;");
    } else if constexpr (std::is_base_of_v<JavaProxy, D>) {
        pack.Proxy(const_cast<JavaProxy&>(static_cast<const JavaProxy&>(value)));
    } else {
        static_assert(kUnsupported<D>, "unsupported argument type for a Java call");
    }
}

template <class R>
constexpr Kind KindOf() {
    if constexpr (std::is_void_v<R>) return Kind::Void;
    else if constexpr (std::is_same_v<R, bool>) return Kind::Bool;
    else if constexpr (std::is_same_v<R, std::int32_t>) return Kind::Int;
    else if constexpr (std::is_same_v<R, std::int64_t> || std::is_same_v<R, long long>) return Kind::Long;
    else if constexpr (std::is_same_v<R, float>) return Kind::Float;
    else if constexpr (std::is_same_v<R, double>) return Kind::Double;
    else return Kind::Object;
}

template <class R>
constexpr std::string_view ReturnKind() {
    if constexpr (std::is_void_v<R>) return "V";
    else if constexpr (std::is_same_v<R, bool>) return "Z";
    else if constexpr (std::is_same_v<R, std::int32_t>) return "I";
    else if constexpr (std::is_same_v<R, std::int64_t> || std::is_same_v<R, long long>) return "J";
    else if constexpr (std::is_same_v<R, float>) return "F";
    else if constexpr (std::is_same_v<R, double>) return "D";
    else if constexpr (std::is_same_v<R, std::string> || std::is_same_v<R, std::optional<std::string>>)
        return "Ljava/lang/String;";
    else if constexpr (std::is_same_v<R, std::vector<std::string>>) return "[Ljava/lang/String;";
    else if constexpr (std::is_same_v<R, JavaObject> || std::is_same_v<R, JavaValue>) return "L*;";
    else static_assert(kUnsupported<R>, "unsupported result type for a Java call");
}

// Converts a raw result, releasing its local reference.
template <class R>
R FromRaw(JNIEnv* env, jvalue raw) {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, bool>) {
        return raw.z == JNI_TRUE;
    } else if constexpr (std::is_same_v<R, std::int32_t>) {
        return raw.i;
    } else if constexpr (std::is_same_v<R, std::int64_t> || std::is_same_v<R, long long>) {
        return static_cast<R>(raw.j);
    } else if constexpr (std::is_same_v<R, float>) {
        return raw.f;
    } else if constexpr (std::is_same_v<R, double>) {
        return raw.d;
    } else if constexpr (std::is_same_v<R, JavaObject>) {
        return JavaObject::Adopt(env, raw.l);
    } else {
        struct Drop {
            JNIEnv* env;
            jobject ref;
            ~Drop() {
                if (ref) env->DeleteLocalRef(ref);
            }
        } drop{env, raw.l};
        if constexpr (std::is_same_v<R, std::string>) {
            return ToStdString(env, static_cast<jstring>(raw.l));
        } else if constexpr (std::is_same_v<R, std::optional<std::string>>) {
            if (!raw.l) return std::nullopt;
            return ToStdString(env, static_cast<jstring>(raw.l));
        } else if constexpr (std::is_same_v<R, std::vector<std::string>>) {
            return ToStringVector(env, static_cast<jobjectArray>(raw.l));
        } else if constexpr (std::is_same_v<R, JavaValue>) {
            return FromBoxed(env, raw.l);
        } else {
            static_assert(kUnsupported<R>, "unsupported result type for a Java call");
        }
    }
}

}  // namespace detail

template <class... A>
JavaObject::JavaObject(const std::string& className, const A&... args) {
    JNIEnv* env = Jvm::Env();
    const auto& cls = detail::ClassByName(env, className);
    detail::ArgPack pack(env);
    (detail::AddArg(pack, args), ...);
    jmethodID ctor = detail::Method(env, cls, "<init>", pack.Kinds(), "V", false);
    jobject local = detail::NewObjectRaw(env, cls.cls, ctor, pack.Values());
    ref_ = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    cls_.store(&cls);
}

template <class R, class... A>
R JavaObject::Call(const std::string& method, const A&... args) const {
    JNIEnv* env = Jvm::Env();
    const auto& cls = Entry(env, "call a method of");
    detail::ArgPack pack(env);
    (detail::AddArg(pack, args), ...);
    jmethodID id = detail::Method(env, cls, method, pack.Kinds(), detail::ReturnKind<R>(), false);
    jvalue raw = detail::CallRaw(env, detail::KindOf<R>(), ref_, nullptr, id, pack.Values());
    return detail::FromRaw<R>(env, raw);
}

template <class T>
T JavaObject::Get(const std::string& field) const {
    JNIEnv* env = Jvm::Env();
    const auto& cls = Entry(env, "read a field of");
    jfieldID id = detail::Field(env, cls, field, detail::ReturnKind<T>(), false);
    return detail::FromRaw<T>(env, detail::GetFieldRaw(env, detail::KindOf<T>(), ref_, nullptr, id));
}

template <class T>
void JavaObject::Set(const std::string& field, const T& value) const {
    JNIEnv* env = Jvm::Env();
    const auto& cls = Entry(env, "write a field of");
    detail::ArgPack pack(env);
    detail::AddArg(pack, value);
    jfieldID id = detail::Field(env, cls, field, pack.Kinds(), false, true);
    detail::SetFieldRaw(env, pack.Kinds()[0], ref_, nullptr, id, pack.Values()[0]);
}

template <class R, class... A>
R JavaClass::CallStatic(const std::string& method, const A&... args) const {
    Check("call a static method of");
    JNIEnv* env = Jvm::Env();
    detail::ArgPack pack(env);
    (detail::AddArg(pack, args), ...);
    jmethodID id = detail::Method(env, *entry_, method, pack.Kinds(), detail::ReturnKind<R>(), true);
    jvalue raw = detail::CallRaw(env, detail::KindOf<R>(), nullptr, ref_, id, pack.Values());
    return detail::FromRaw<R>(env, raw);
}

template <class T>
T JavaClass::GetStatic(const std::string& field) const {
    Check("read a static field of");
    JNIEnv* env = Jvm::Env();
    jfieldID id = detail::Field(env, *entry_, field, detail::ReturnKind<T>(), true);
    return detail::FromRaw<T>(env, detail::GetFieldRaw(env, detail::KindOf<T>(), nullptr, ref_, id));
}

template <class T>
void JavaClass::SetStatic(const std::string& field, const T& value) const {
    Check("write a static field of");
    JNIEnv* env = Jvm::Env();
    detail::ArgPack pack(env);
    detail::AddArg(pack, value);
    jfieldID id = detail::Field(env, *entry_, field, pack.Kinds(), true, true);
    detail::SetFieldRaw(env, pack.Kinds()[0], nullptr, ref_, id, pack.Values()[0]);
}

template <class... A>
JavaObject JavaClass::New(const A&... args) const {
    Check("construct");
    return JavaObject(entry_->name, args...);
}

}  // namespace platform::jni
