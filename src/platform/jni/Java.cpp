/*
 * Lets C++ look up, call and convert Java classes, members and values through JNI. InitCore must
 * run first, since the conversions and reflection lookups read the references it stores. A call
 * collects its arguments in an ArgPack, whose kind string Method turns into a method id, and
 * CallRaw then makes the call and turns a Java exception into a C++ one. Classes, methods and
 * fields are cached for the process behind one shared mutex. JavaObject and JavaClass own global
 * references, while the detail functions mostly pass local references that the caller must delete.
 */
#include "platform/jni/Java.h"

#include <fmt/format.h>

#include <shared_mutex>
#include <unordered_map>

#include "common/Utf.h"
#include "platform/jni/Internal.h"

namespace platform::jni {

JavaClassNotFound::JavaClassNotFound(const std::string& className)
    : JavaError("Java class not found: " + className), className_(className) {}

// The base is built before the members, so what() is composed from the two strings while they are
// still whole; only afterwards are they moved into the fields.
JavaException::JavaException(std::string javaClass, std::string javaMessage, std::string stackTrace)
    : JavaError(javaMessage.empty() ? javaClass : javaClass + ": " + javaMessage),
      javaClass_(std::move(javaClass)),
      javaMessage_(std::move(javaMessage)),
      stackTrace_(std::move(stackTrace)) {}

namespace detail {
namespace {

// Null until InitCore has filled a complete Core. CoreRefs dereferences it without a check, so
// nothing that calls CoreRefs may run earlier.
Core* gCore = nullptr;

// Lookup caches for the process (never freed: Java threads may use them while the process exits).
struct Caches {
    // Taken shared to look up and exclusively to insert. Lookups in Java are made without it.
    std::shared_mutex mutex;
    // Holds pointers, so a ClassEntry keeps its address when the map grows. Entries are not
    // removed, which is why callers may keep references to them and JavaObject may cache one.
    std::unordered_map<std::string, ClassEntry*> classes;
    // A method id is valid as long as its class is loaded; the global reference in the class's
    // entry keeps it loaded.
    std::unordered_map<std::string, jmethodID> methods;
    std::unordered_map<std::string, jfieldID> fields;
};
Caches& C() {
    static Caches* c = new Caches;
    return *c;
}

// Turns the Java name into the form JNI expects: "java.lang.String" becomes "java/lang/String".
std::string Internal(std::string name) {
    for (auto& ch : name)
        if (ch == '.') ch = '/';
    return name;
}

// An array class's name is already a descriptor, such as "[I", and is used unchanged;
// "java/lang/String" becomes "Ljava/lang/String;".
std::string Descriptor(const ClassEntry& e) { return e.internal[0] == '[' ? e.internal : "L" + e.internal + ";"; }

// FindClass gives a local reference, which lasts only until the native frame ends, so a global one
// is made for keeping. The failure is a plain JavaError because describing the Java exception
// would need the Core that is still being built.
jclass GlobalClass(JNIEnv* env, const char* internal) {
    jclass local = env->FindClass(internal);
    if (!local) {
        env->ExceptionClear();
        throw JavaError(fmt::format("the bridge's class {} is missing from the class path", internal));
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jmethodID MethodId(JNIEnv* env, jclass cls, const char* name, const char* sig, bool isStatic) {
    jmethodID id = isStatic ? env->GetStaticMethodID(cls, name, sig) : env->GetMethodID(cls, name, sig);
    if (!id) {
        // The failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        env->ExceptionClear();
        throw JavaError(fmt::format("the bridge's method {}{} is missing from the class path", name, sig));
    }
    return id;
}

struct Described {
    std::string cls, message, stack;
};

// Text of a throwable; no exception is left pending.
Described Describe(JNIEnv* env, jthrowable t) {
    const Core& c = CoreRefs();
    // Starting values that remain when a query below fails, so an error can still be raised with a
    // usable class name.
    Described d{"java.lang.Throwable", "", ""};
    // Calls m on the target, or as a static method of the reflect class with the target as its
    // argument. Gives no value when the call throws and an empty string when it returns null; a
    // null message thus leaves what() as the class name alone.
    auto text = [&](jobject target, jmethodID m, bool isStatic) -> std::optional<std::string> {
        jobject r = isStatic ? env->CallStaticObjectMethod(c.reflect, m, target) : env->CallObjectMethod(target, m);
        if (env->ExceptionCheck()) {
            // getMessage can be overridden and throw too. That second exception is dropped so that
            // it does not hide the one being described.
            env->ExceptionClear();
            return std::nullopt;
        }
        if (!r) return std::string();
        std::string s = ToStdString(env, static_cast<jstring>(r));
        env->DeleteLocalRef(r);
        return s;
    };
    jclass cls = env->GetObjectClass(t);
    if (auto n = text(cls, c.classGetName, false)) d.cls = *n;
    env->DeleteLocalRef(cls);
    if (auto m = text(t, c.throwableGetMessage, false)) d.message = *m;
    if (auto s = text(t, c.reflectStackTrace, true)) d.stack = *s;
    return d;
}

// The pending exception, cleared; null when none.
jthrowable TakePending(JNIEnv* env) {
    if (!env->ExceptionCheck()) return nullptr;
    jthrowable t = env->ExceptionOccurred();
    // Cleared before the throwable is used, because reading its class and message means calling
    // Java again. The returned local reference belongs to the caller; ThrowTaken deletes it.
    env->ExceptionClear();
    return t;
}

// lookup: t comes from the bridge's member lookup, where "no such method/field" means a missing member.
[[noreturn]] void ThrowTaken(JNIEnv* env, jthrowable t, bool lookup = false) {
    const Core& c = CoreRefs();
    // Only a lookup may be read this way: a called Java method can throw NoSuchMethodException for
    // reasons of its own, and that must stay a JavaException.
    bool missing = lookup && (env->IsInstanceOf(t, c.noSuchMethod) || env->IsInstanceOf(t, c.noSuchField));
    // Everything needed is copied into C++ strings before the reference to the throwable is
    // deleted.
    Described d = Describe(env, t);
    env->DeleteLocalRef(t);
    if (missing) throw JavaMemberNotFound(d.message);
    throw JavaException(std::move(d.cls), std::move(d.message), std::move(d.stack));
}

// Splits "ILjava/lang/String;[I" into one descriptor per argument; "L*;" becomes "L*".
std::vector<std::string> SplitKinds(const std::string& kinds) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kinds.size();) {
        std::size_t start = i;
        while (kinds[i] == '[') ++i;
        // An object kind runs to its semicolon, so letters inside the class name are not taken for
        // primitives. "[ILjava/lang/String;J" splits into "[I", "Ljava/lang/String;" and "J", the
        // leading brackets staying with their element.
        if (kinds[i] == 'L') i = kinds.find(';', i);
        ++i;
        std::string k = kinds.substr(start, i - start);
        out.push_back(k == "L*;" ? "L*" : k);
    }
    return out;
}

jobjectArray ToJavaArray(JNIEnv* env, const std::vector<std::string>& items) { return NewStringArray(env, items); }

// Adds a class to the cache and returns its entry. The local reference stays with the caller.
const ClassEntry& Insert(JNIEnv* env, const std::string& name, jclass local) {
    auto& c = C();
    std::unique_lock lock(c.mutex);
    // Looked up again under the exclusive lock, since another thread may have added the class
    // after the caller's shared lookup. Each name thus keeps one entry and one global reference.
    if (auto it = c.classes.find(name); it != c.classes.end()) return *it->second;
    auto* e = new ClassEntry{name, Internal(name), static_cast<jclass>(env->NewGlobalRef(local))};
    c.classes.emplace(name, e);
    return *e;
}

}  // namespace

const Core& CoreRefs() { return *gCore; }

// Looks up everything the bridge needs in one go, so a missing class or method shows at start and
// not at the first call that uses it. A second call does nothing.
void InitCore(JNIEnv* env) {
    if (gCore) return;
    auto* c = new Core{};
    c->classClass = GlobalClass(env, "java/lang/Class");
    c->throwable = GlobalClass(env, "java/lang/Throwable");
    c->string = GlobalClass(env, "java/lang/String");
    c->stringArray = GlobalClass(env, "[Ljava/lang/String;");
    c->number = GlobalClass(env, "java/lang/Number");
    c->boolean = GlobalClass(env, "java/lang/Boolean");
    c->integer = GlobalClass(env, "java/lang/Integer");
    c->longClass = GlobalClass(env, "java/lang/Long");
    c->floatClass = GlobalClass(env, "java/lang/Float");
    c->doubleClass = GlobalClass(env, "java/lang/Double");
    c->character = GlobalClass(env, "java/lang/Character");
    c->illegalState = GlobalClass(env, "java/lang/IllegalStateException");
    c->noSuchMethod = GlobalClass(env, "java/lang/NoSuchMethodException");
    c->noSuchField = GlobalClass(env, "java/lang/NoSuchFieldException");
    // The bridge's own Java classes; they must be on the JVM's class path or start-up fails here.
    c->reflect = GlobalClass(env, "engine/bridge/Reflect");
    c->handler = GlobalClass(env, "engine/bridge/NativeInvocationHandler");
    c->nativeCallbackException = GlobalClass(env, "engine/bridge/NativeCallbackException");
    c->classGetName = MethodId(env, c->classClass, "getName", "()Ljava/lang/String;", false);
    c->throwableGetMessage = MethodId(env, c->throwable, "getMessage", "()Ljava/lang/String;", false);
    c->reflectFindMethod = MethodId(env, c->reflect, "findMethod",
                                    "(Ljava/lang/Class;Ljava/lang/String;[Ljava/lang/String;Ljava/lang/String;Z)"
                                    "Ljava/lang/reflect/Executable;",
                                    true);
    c->reflectFindField = MethodId(env, c->reflect, "findField",
                                   "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/lang/reflect/Field;",
                                   true);
    c->reflectStackTrace =
        MethodId(env, c->reflect, "stackTrace", "(Ljava/lang/Throwable;)Ljava/lang/String;", true);
    c->handlerCreate = MethodId(env, c->handler, "create", "(Ljava/lang/String;J)Ljava/lang/Object;", true);
    c->handlerLiveCount = MethodId(env, c->handler, "liveCount", "()I", true);
    c->booleanValueOf = MethodId(env, c->boolean, "valueOf", "(Z)Ljava/lang/Boolean;", true);
    c->booleanValue = MethodId(env, c->boolean, "booleanValue", "()Z", false);
    c->integerValueOf = MethodId(env, c->integer, "valueOf", "(I)Ljava/lang/Integer;", true);
    // Taken from Number and not from Integer, so the same id also serves Short and Byte in
    // FromBoxed.
    c->numberIntValue = MethodId(env, c->number, "intValue", "()I", false);
    c->longValueOf = MethodId(env, c->longClass, "valueOf", "(J)Ljava/lang/Long;", true);
    c->longValue = MethodId(env, c->number, "longValue", "()J", false);
    c->floatValueOf = MethodId(env, c->floatClass, "valueOf", "(F)Ljava/lang/Float;", true);
    c->floatValue = MethodId(env, c->number, "floatValue", "()F", false);
    c->doubleValueOf = MethodId(env, c->doubleClass, "valueOf", "(D)Ljava/lang/Double;", true);
    c->doubleValue = MethodId(env, c->number, "doubleValue", "()D", false);
    // Character is not a Number, so it needs a method of its own.
    c->charValue = MethodId(env, c->character, "charValue", "()C", false);
    // Published last: if a lookup above throws, gCore stays null and no half-filled Core can be
    // seen.
    gCore = c;
}

// To be called after a JNI call that can throw; does nothing when no exception is pending.
void ThrowIfPending(JNIEnv* env) {
    if (jthrowable t = TakePending(env)) ThrowTaken(env, t);
}

// Finds a class by its dotted Java name, from the cache or through FindClass.
const ClassEntry& ClassByName(JNIEnv* env, const std::string& className) {
    auto& c = C();
    {
        std::shared_lock lock(c.mutex);
        if (auto it = c.classes.find(className); it != c.classes.end()) return *it->second;
    }
    // No lock is held here, because loading a class can run Java code, which might come back into
    // the bridge and need the same mutex.
    jclass local = env->FindClass(Internal(className).c_str());
    if (!local) {
        env->ExceptionClear();
        // Leaves before Insert, so a failure is not cached and the next call tries again.
        throw JavaClassNotFound(className);
    }
    const ClassEntry& e = Insert(env, className, local);
    env->DeleteLocalRef(local);
    return e;
}

// Finds the entry for an object's runtime class. getName yields the same dotted form that
// ClassByName uses as its key, so both share entries. The class comes from the object itself, so
// it need not be one that FindClass can find.
const ClassEntry& ClassOf(JNIEnv* env, jobject object) {
    jclass local = env->GetObjectClass(object);
    auto name = static_cast<jstring>(env->CallObjectMethod(local, CoreRefs().classGetName));
    if (jthrowable t = TakePending(env)) {
        env->DeleteLocalRef(local);
        ThrowTaken(env, t);
    }
    std::string n = ToStdString(env, name);
    env->DeleteLocalRef(name);
    auto& c = C();
    {
        std::shared_lock lock(c.mutex);
        if (auto it = c.classes.find(n); it != c.classes.end()) {
            env->DeleteLocalRef(local);
            return *it->second;
        }
    }
    const ClassEntry& e = Insert(env, n, local);
    env->DeleteLocalRef(local);
    return e;
}

// Resolves a method in three steps: the cache, an exact JNI lookup, then a search by reflection.
// Failures throw and are not cached.
jmethodID Method(JNIEnv* env, const ClassEntry& cls, const std::string& name, const std::string& argKinds,
                 std::string_view returnKind, bool isStatic) {
    std::string key;
    key.reserve(cls.name.size() + name.size() + argKinds.size() + returnKind.size() + 4);
    // The key holds everything that affects the choice, with '#' marking static: Integer.parseInt
    // becomes "java.lang.Integer#parseInt(Ljava/lang/String;)I". Overloads differ in their
    // argument kinds and so get separate keys.
    key.append(cls.name).append(1, isStatic ? '#' : '.').append(name).append(1, '(').append(argKinds).append(1, ')');
    key.append(returnKind);
    auto& c = C();
    {
        std::shared_lock lock(c.mutex);
        if (auto it = c.methods.find(key); it != c.methods.end()) return it->second;
    }
    jmethodID id = nullptr;
    // "L*;" marks an object whose type is not known, such as a null argument. It is not a JNI
    // descriptor, so a signature containing it goes straight to reflection.
    bool exact = argKinds.find("L*;") == std::string::npos && returnKind != "L*;";
    if (exact) {
        std::string sig = "(" + argKinds + ")" + std::string(returnKind);
        id = isStatic ? env->GetStaticMethodID(cls.cls, name.c_str(), sig.c_str())
                      : env->GetMethodID(cls.cls, name.c_str(), sig.c_str());
        // Not finding an exact match is expected, and the pending error must go before the JNI
        // calls below.
        if (!id) env->ExceptionClear();
    }
    if (!id) {
        // Declared types differ from the arguments' own (a subclass, an interface, an unknown object type):
        // ask reflection for the closest match.
        auto kinds = SplitKinds(argKinds);
        jobjectArray jkinds = ToJavaArray(env, kinds);
        jstring jname = NewString(env, name);
        jstring jret = NewString(env, returnKind == "L*;" ? "L*" : returnKind);
        jobject member = env->CallStaticObjectMethod(CoreRefs().reflect, CoreRefs().reflectFindMethod, cls.cls, jname,
                                                     jkinds, jret, isStatic ? JNI_TRUE : JNI_FALSE);
        env->DeleteLocalRef(jkinds);
        env->DeleteLocalRef(jname);
        env->DeleteLocalRef(jret);
        // The temporary references are deleted first; DeleteLocalRef is one of the few JNI calls
        // permitted with an exception pending. Passing true turns a "no such method" into
        // JavaMemberNotFound.
        if (jthrowable t = TakePending(env)) ThrowTaken(env, t, true);
        id = env->FromReflectedMethod(member);
        env->DeleteLocalRef(member);
        if (!id) {
            env->ExceptionClear();
            throw JavaMemberNotFound(fmt::format("Java method not found: {}.{}({})", cls.name, name, argKinds));
        }
    }
    std::unique_lock lock(c.mutex);
    // If two threads resolved the same key at once, emplace keeps the first entry, and both return
    // the id they found.
    c.methods.emplace(std::move(key), id);
    return id;
}

// Works like Method, with a single kind in place of a signature.
jfieldID Field(JNIEnv* env, const ClassEntry& cls, const std::string& name, std::string_view kind, bool isStatic,
               bool forWrite) {
    std::string key;
    // Reading and writing have separate keys (':' and '=') because reflection is told which one is
    // wanted and may answer differently. Reading a static int gives a key like "pkg.Type#count:I".
    key.append(cls.name).append(1, isStatic ? '#' : '.').append(name).append(1, forWrite ? '=' : ':').append(kind);
    auto& c = C();
    {
        std::shared_lock lock(c.mutex);
        if (auto it = c.fields.find(key); it != c.fields.end()) return it->second;
    }
    jfieldID id = nullptr;
    if (kind != "L*;") {
        std::string sig(kind);
        id = isStatic ? env->GetStaticFieldID(cls.cls, name.c_str(), sig.c_str())
                      : env->GetFieldID(cls.cls, name.c_str(), sig.c_str());
        if (!id) env->ExceptionClear();
    }
    if (!id) {
        jstring jname = NewString(env, name);
        jstring jkind = NewString(env, kind == "L*;" ? "L*" : kind);
        jobject member = env->CallStaticObjectMethod(CoreRefs().reflect, CoreRefs().reflectFindField, cls.cls, jname,
                                                     jkind, isStatic ? JNI_TRUE : JNI_FALSE,
                                                     forWrite ? JNI_TRUE : JNI_FALSE);
        env->DeleteLocalRef(jname);
        env->DeleteLocalRef(jkind);
        if (jthrowable t = TakePending(env)) ThrowTaken(env, t, true);
        id = env->FromReflectedField(member);
        env->DeleteLocalRef(member);
        if (!id) {
            env->ExceptionClear();
            throw JavaMemberNotFound(fmt::format("Java field not found: {}.{}", cls.name, name));
        }
    }
    std::unique_lock lock(c.mutex);
    c.fields.emplace(std::move(key), id);
    return id;
}

// Goes through UTF-16 because JNI's NewStringUTF expects a modified UTF-8, which encodes the zero
// character and characters above U+FFFF differently. U+1F600, four bytes in UTF-8, becomes the two
// units D83D DE00. The caller owns the returned local reference.
jstring NewString(JNIEnv* env, std::string_view utf8) {
    std::u16string units = foundation::text::ToUtf16(utf8);
    jstring s = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (!s) {
        ThrowIfPending(env);
        throw JavaError("could not make a Java string");
    }
    return s;
}

// A null string gives an empty one, so a caller that must tell them apart has to test for null
// first. The reference is not deleted here.
std::string ToStdString(JNIEnv* env, jstring s) {
    if (!s) return {};
    jsize n = env->GetStringLength(s);
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    // Copies the units into our own buffer, so there is no pinned Java memory to release. The
    // length counts UTF-16 units, not characters.
    if (n > 0) env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(units.data()));
    ThrowIfPending(env);
    return foundation::text::FromUtf16(units);
}

jobjectArray NewStringArray(JNIEnv* env, const std::vector<std::string>& items) {
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(items.size()), CoreRefs().string, nullptr);
    if (!array) {
        ThrowIfPending(env);
        throw JavaError("could not make a Java String array");
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        jstring s;
        try {
            s = NewString(env, items[i]);
        } catch (...) {
            // The array would otherwise stay in the local reference table until the native frame
            // ends.
            env->DeleteLocalRef(array);
            throw;
        }
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        // The array now holds the string. Dropping each local reference at once keeps a long list
        // from filling the JVM's local reference table.
        env->DeleteLocalRef(s);
        if (jthrowable t = TakePending(env)) {
            env->DeleteLocalRef(array);
            ThrowTaken(env, t);
        }
    }
    return array;
}

// A null array gives an empty vector and a null element an empty string.
std::vector<std::string> ToStringVector(JNIEnv* env, jobjectArray array) {
    std::vector<std::string> out;
    if (!array) return out;
    jsize n = env->GetArrayLength(array);
    out.reserve(static_cast<std::size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        ThrowIfPending(env);
        out.push_back(ToStdString(env, s));
        if (s) env->DeleteLocalRef(s);
    }
    return out;
}

// Turns a Java object into the C++ value of its kind, with null as the empty value. The object
// still belongs to the caller.
JavaValue FromBoxed(JNIEnv* env, jobject o) {
    if (!o) return {};
    const Core& c = CoreRefs();
    // The Java call is the argument, so it has already run when this checks for an exception; its
    // result is used only if there was none.
    auto checked = [&](auto v) {
        ThrowIfPending(env);
        return v;
    };
    if (env->IsInstanceOf(o, c.string)) return ToStdString(env, static_cast<jstring>(o));
    if (env->IsInstanceOf(o, c.integer)) return JavaValue(checked(static_cast<std::int32_t>(env->CallIntMethod(o, c.numberIntValue))));
    if (env->IsInstanceOf(o, c.boolean)) return JavaValue(checked(env->CallBooleanMethod(o, c.booleanValue) == JNI_TRUE));
    if (env->IsInstanceOf(o, c.longClass)) return JavaValue(checked(static_cast<std::int64_t>(env->CallLongMethod(o, c.longValue))));
    if (env->IsInstanceOf(o, c.doubleClass)) return JavaValue(checked(static_cast<double>(env->CallDoubleMethod(o, c.doubleValue))));
    if (env->IsInstanceOf(o, c.floatClass)) return JavaValue(checked(static_cast<float>(env->CallFloatMethod(o, c.floatValue))));
    // Gives the UTF-16 unit as an int: 'A' becomes 65.
    if (env->IsInstanceOf(o, c.character)) return JavaValue(checked(static_cast<std::int32_t>(env->CallCharMethod(o, c.charValue))));
    if (env->IsInstanceOf(o, c.stringArray)) return ToStringVector(env, static_cast<jobjectArray>(o));
    // Short and Byte widen to int; any other object stays an object.
    jclass shortClass = env->FindClass("java/lang/Short");
    jclass byteClass = env->FindClass("java/lang/Byte");
    bool small = (shortClass && env->IsInstanceOf(o, shortClass)) || (byteClass && env->IsInstanceOf(o, byteClass));
    if (shortClass) env->DeleteLocalRef(shortClass);
    if (byteClass) env->DeleteLocalRef(byteClass);
    ThrowIfPending(env);
    if (small) return JavaValue(checked(static_cast<std::int32_t>(env->CallIntMethod(o, c.numberIntValue))));
    // Wrap makes a global reference of its own, so the value remains usable after the caller
    // deletes the local one.
    return JavaObject::Wrap(env, o);
}

// The reverse of FromBoxed. Kinds are kept, so an int64 becomes a Long even if it would fit an
// Integer; a Short that was read as an int goes back as an Integer. The caller owns the local
// reference returned, which may be null.
jobject ToBoxed(JNIEnv* env, const JavaValue& value) {
    const Core& c = CoreRefs();
    jobject out = std::visit(
        [&](const auto& v) -> jobject {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, bool>)
                return env->CallStaticObjectMethod(c.boolean, c.booleanValueOf, v ? JNI_TRUE : JNI_FALSE);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return env->CallStaticObjectMethod(c.integer, c.integerValueOf, static_cast<jint>(v));
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return env->CallStaticObjectMethod(c.longClass, c.longValueOf, static_cast<jlong>(v));
            else if constexpr (std::is_same_v<T, float>)
                return env->CallStaticObjectMethod(c.floatClass, c.floatValueOf, static_cast<jfloat>(v));
            else if constexpr (std::is_same_v<T, double>)
                return env->CallStaticObjectMethod(c.doubleClass, c.doubleValueOf, static_cast<jdouble>(v));
            else if constexpr (std::is_same_v<T, std::string>) return NewString(env, v);
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) return NewStringArray(env, v);
            else return v.IsNull() ? nullptr : env->NewLocalRef(v.Handle());
        },
        value.Get());
    ThrowIfPending(env);
    return out;
}

// Releases the references the pack made itself. Objects added by Object are borrowed and are not
// in this list.
ArgPack::~ArgPack() {
    for (jobject l : locals_) env_->DeleteLocalRef(l);
}

// Values and kinds grow together and in argument order: an int followed by a string gives
// "ILjava/lang/String;", which Method places between the parentheses of the signature.
void ArgPack::Primitive(char kind, jvalue value) {
    values_.push_back(value);
    kinds_.push_back(kind);
}

// Takes over the local reference, which must stay alive until the call has been made and is
// deleted with the pack.
void ArgPack::Local(std::string_view kind, jobject local) {
    locals_.push_back(local);
    jvalue v{};
    v.l = local;
    values_.push_back(v);
    kinds_.append(kind);
}

void ArgPack::String(std::string_view text) { Local("Ljava/lang/String;", NewString(env_, text)); }

void ArgPack::NullOf(std::string_view kind) {
    jvalue v{};
    v.l = nullptr;
    values_.push_back(v);
    kinds_.append(kind);
}

void ArgPack::Strings(const std::vector<std::string>& items) {
    Local("[Ljava/lang/String;", NewStringArray(env_, items));
}

// Stores the object's own handle without a new reference, so the JavaObject must outlive the
// pack's use.
void ArgPack::Object(const JavaObject& object) {
    // A null has no runtime class to name, so its type is left open and reflection has to choose
    // the method.
    if (object.IsNull()) return NullOf("L*;");
    jvalue v{};
    v.l = object.Handle();
    values_.push_back(v);
    // The kind is the runtime class, not the declared parameter type. An ArrayList passed where a
    // List is declared gives "Ljava/util/ArrayList;", misses the exact lookup in Method and is
    // matched by reflection.
    kinds_.append(Descriptor(ClassOf(env_, object.Handle())));
}

void ArgPack::Value(const JavaValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // An empty value becomes an untyped null; the other kinds go to the AddArg overload
            // for their type.
            if constexpr (std::is_same_v<T, std::monostate>) NullOf("L*;");
            else AddArg(*this, v);
        },
        value.Get());
}

void ArgPack::Proxy(JavaProxy& proxy) {
    jobject local = proxy.NewLocalInstance(env_);
    // The kind names the interface and not the class of the generated object, so a method that
    // declares this interface is found by the exact lookup.
    Local("L" + Internal(proxy.InterfaceName()) + ";", local);
}

// Calls a method and returns the result in the union field for its kind. A null target means a
// static call on cls, so a caller with an instance method must refuse a null object beforehand.
jvalue CallRaw(JNIEnv* env, Kind kind, jobject target, jclass cls, jmethodID m, const jvalue* a) {
    jvalue r{};
    bool st = target == nullptr;
    switch (kind) {
        case Kind::Void:
            st ? env->CallStaticVoidMethodA(cls, m, a) : env->CallVoidMethodA(target, m, a);
            break;
        case Kind::Bool:
            r.z = st ? env->CallStaticBooleanMethodA(cls, m, a) : env->CallBooleanMethodA(target, m, a);
            break;
        case Kind::Int:
            r.i = st ? env->CallStaticIntMethodA(cls, m, a) : env->CallIntMethodA(target, m, a);
            break;
        case Kind::Long:
            r.j = st ? env->CallStaticLongMethodA(cls, m, a) : env->CallLongMethodA(target, m, a);
            break;
        case Kind::Float:
            r.f = st ? env->CallStaticFloatMethodA(cls, m, a) : env->CallFloatMethodA(target, m, a);
            break;
        case Kind::Double:
            r.d = st ? env->CallStaticDoubleMethodA(cls, m, a) : env->CallDoubleMethodA(target, m, a);
            break;
        case Kind::Object:
            r.l = st ? env->CallStaticObjectMethodA(cls, m, a) : env->CallObjectMethodA(target, m, a);
            break;
    }
    // The result means nothing while an exception is pending, so this comes before r is returned.
    if (jthrowable t = TakePending(env)) {
        if (kind == Kind::Object && r.l) env->DeleteLocalRef(r.l);
        ThrowTaken(env, t);
    }
    return r;
}

// Runs a constructor; the new object comes back as a local reference the caller owns.
jobject NewObjectRaw(JNIEnv* env, jclass cls, jmethodID ctor, const jvalue* args) {
    jobject o = env->NewObjectA(cls, ctor, args);
    ThrowIfPending(env);
    return o;
}

// Follows CallRaw's rule that a null target means static. Void reads nothing and leaves the result
// zeroed, and an object comes back as a local reference the caller must delete.
jvalue GetFieldRaw(JNIEnv* env, Kind kind, jobject target, jclass cls, jfieldID f) {
    jvalue r{};
    bool st = target == nullptr;
    switch (kind) {
        case Kind::Void:
            break;
        case Kind::Bool:
            r.z = st ? env->GetStaticBooleanField(cls, f) : env->GetBooleanField(target, f);
            break;
        case Kind::Int:
            r.i = st ? env->GetStaticIntField(cls, f) : env->GetIntField(target, f);
            break;
        case Kind::Long:
            r.j = st ? env->GetStaticLongField(cls, f) : env->GetLongField(target, f);
            break;
        case Kind::Float:
            r.f = st ? env->GetStaticFloatField(cls, f) : env->GetFloatField(target, f);
            break;
        case Kind::Double:
            r.d = st ? env->GetStaticDoubleField(cls, f) : env->GetDoubleField(target, f);
            break;
        case Kind::Object:
            r.l = st ? env->GetStaticObjectField(cls, f) : env->GetObjectField(target, f);
            break;
    }
    ThrowIfPending(env);
    return r;
}

// Chooses by the first letter of the field's descriptor. Objects and arrays ('L' and '[') take the
// default branch.
void SetFieldRaw(JNIEnv* env, char kind, jobject target, jclass cls, jfieldID f, jvalue v) {
    bool st = target == nullptr;
    switch (kind) {
        case 'Z':
            st ? env->SetStaticBooleanField(cls, f, v.z) : env->SetBooleanField(target, f, v.z);
            break;
        case 'I':
            st ? env->SetStaticIntField(cls, f, v.i) : env->SetIntField(target, f, v.i);
            break;
        case 'J':
            st ? env->SetStaticLongField(cls, f, v.j) : env->SetLongField(target, f, v.j);
            break;
        case 'F':
            st ? env->SetStaticFloatField(cls, f, v.f) : env->SetFloatField(target, f, v.f);
            break;
        case 'D':
            st ? env->SetStaticDoubleField(cls, f, v.d) : env->SetDoubleField(target, f, v.d);
            break;
        default:
            st ? env->SetStaticObjectField(cls, f, v.l) : env->SetObjectField(target, f, v.l);
            break;
    }
    ThrowIfPending(env);
}

}  // namespace detail

// ---- JavaObject ----

namespace {
void DropGlobal(jobject ref) {
    // Handles can be destroyed late in process exit, when calling into the JVM is no longer
    // possible; the reference is then simply left behind.
    if (!ref || Jvm::ShuttingDown()) return;
    Jvm::Env()->DeleteGlobalRef(ref);
}
}  // namespace

// Each copy gets a global reference of its own, so the copies can be destroyed in any order. The
// class entry is shared, since cached entries are not freed.
JavaObject::JavaObject(const JavaObject& other) {
    if (other.ref_) ref_ = Jvm::Env()->NewGlobalRef(other.ref_);
    cls_.store(other.cls_.load());
}

// Takes over the reference without calling JNI. The source becomes null, so its destructor
// releases nothing.
JavaObject::JavaObject(JavaObject&& other) noexcept : ref_(other.ref_) {
    cls_.store(other.cls_.load());
    other.ref_ = nullptr;
    other.cls_.store(nullptr);
}

JavaObject& JavaObject::operator=(const JavaObject& other) {
    // Makes the new reference in a temporary first, so this object still has its old one if that
    // step throws.
    if (this != &other) *this = JavaObject(other);
    return *this;
}

JavaObject& JavaObject::operator=(JavaObject&& other) noexcept {
    // Without this check, a self-move would delete the reference and then keep the dead handle.
    if (this != &other) {
        DropGlobal(ref_);
        ref_ = other.ref_;
        cls_.store(other.cls_.load());
        other.ref_ = nullptr;
        other.cls_.store(nullptr);
    }
    return *this;
}

JavaObject::~JavaObject() { DropGlobal(ref_); }

// For a local reference the caller is done with: it is replaced by a global one and deleted, so
// the caller must not use it again.
JavaObject JavaObject::Adopt(JNIEnv* env, jobject local) {
    JavaObject o;
    if (local) {
        o.ref_ = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
    }
    return o;
}

// For a reference that stays with the caller, unlike Adopt.
JavaObject JavaObject::Wrap(JNIEnv* env, jobject object) {
    JavaObject o;
    if (object) o.ref_ = env->NewGlobalRef(object);
    return o;
}

void JavaObject::Dispose() {
    DropGlobal(ref_);
    ref_ = nullptr;
    // The cached class belongs to the old object and must go with it. A second call finds a null
    // reference and does nothing.
    cls_.store(nullptr);
}

// Rejects a null object, then returns its class entry, found at the first use and cached. The text
// in what completes the message, as in "cannot name the class of a null Java object".
const detail::ClassEntry& JavaObject::Entry(JNIEnv* env, const char* what) const {
    if (!ref_) throw JavaError(fmt::format("cannot {} a null Java object", what));
    const detail::ClassEntry* e = cls_.load();
    if (!e) {
        e = &detail::ClassOf(env, ref_);
        // Two threads may both get here on first use; they store the same pointer, because the
        // cache has one entry per class name.
        cls_.store(e);
    }
    return *e;
}

std::string JavaObject::ClassName() const {
    if (!ref_) return {};
    return Entry(Jvm::Env(), "name the class of").name;
}

// Null is an instance of nothing, as in Java. A class name that cannot be found throws
// JavaClassNotFound and does not give false.
bool JavaObject::IsInstanceOf(const std::string& className) const {
    if (!ref_) return false;
    JNIEnv* env = Jvm::Env();
    return env->IsInstanceOf(ref_, detail::ClassByName(env, className).cls) == JNI_TRUE;
}

bool JavaObject::IsSameObject(const JavaObject& other) const {
    // Two references to one object can have different handle values, so comparing the pointers
    // would be wrong. Two null objects count as the same.
    return Jvm::Env()->IsSameObject(ref_, other.ref_) == JNI_TRUE;
}

std::string JavaObject::ToString() const {
    if (!ref_) return "null";
    return Call<std::string>("toString");
}

// ---- JavaClass ----

JavaClass::JavaClass(const std::string& className) {
    JNIEnv* env = Jvm::Env();
    entry_ = &detail::ClassByName(env, className);
    // A reference separate from the cache's, so disposing this handle leaves the shared entry
    // usable for others.
    ref_ = static_cast<jclass>(env->NewGlobalRef(entry_->cls));
}

JavaClass::JavaClass(const JavaClass& other) : entry_(other.entry_) {
    if (other.ref_) ref_ = static_cast<jclass>(Jvm::Env()->NewGlobalRef(other.ref_));
}

JavaClass& JavaClass::operator=(const JavaClass& other) {
    if (this != &other) {
        Dispose();
        // The entry is copied even when the other handle was disposed; this one is then disposed
        // too, but can still be named in an error.
        entry_ = other.entry_;
        if (other.ref_) ref_ = static_cast<jclass>(Jvm::Env()->NewGlobalRef(other.ref_));
    }
    return *this;
}

JavaClass::~JavaClass() { DropGlobal(ref_); }

void JavaClass::Dispose() {
    DropGlobal(ref_);
    // entry_ is kept on purpose: Check reads the class name from it for its message.
    ref_ = nullptr;
}

void JavaClass::Check(const char* what) const {
    if (!ref_) throw JavaError(fmt::format("cannot {} {}: the class handle was disposed", what, entry_->name));
}

// ---- JavaValue ----

namespace {
[[noreturn]] void WrongKind(const JavaValue& v, const char* wanted) {
    throw JavaError(fmt::format("Java value is {}, not {}", v.KindName(), wanted));
}
}  // namespace

const char* JavaValue::KindName() const {
    // Indexed by the variant's position, so the names must stay in the order of its alternatives,
    // and a new alternative needs a name in the same place.
    static constexpr const char* kNames[] = {"null", "boolean", "int", "long", "float", "double", "String", "String[]",
                                             "object"};
    return kNames[v_.index()];
}

bool JavaValue::AsBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    WrongKind(*this, "boolean");
}

std::int32_t JavaValue::AsInt() const {
    if (auto* i = std::get_if<std::int32_t>(&v_)) return *i;
    WrongKind(*this, "int");
}

std::int64_t JavaValue::AsLong() const {
    if (auto* l = std::get_if<std::int64_t>(&v_)) return *l;
    // An int always fits, so it is accepted. The reverse is not: AsInt refuses a long even when
    // its value is small.
    if (auto* i = std::get_if<std::int32_t>(&v_)) return *i;
    WrongKind(*this, "long");
}

float JavaValue::AsFloat() const {
    if (auto* f = std::get_if<float>(&v_)) return *f;
    // Whole numbers beyond 2^24 may be rounded: 16777217 becomes 16777216. A double is refused, as
    // it could lose more.
    if (auto* i = std::get_if<std::int32_t>(&v_)) return static_cast<float>(*i);
    WrongKind(*this, "float");
}

double JavaValue::AsDouble() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* f = std::get_if<float>(&v_)) return *f;
    if (auto* i = std::get_if<std::int32_t>(&v_)) return *i;
    // Accepted although a long beyond 2^53 may be rounded to the nearest double.
    if (auto* l = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*l);
    WrongKind(*this, "double");
}

// Returns a reference into this value, valid only while the value exists and is not changed. Null
// is refused; AsOptionalString accepts it.
const std::string& JavaValue::AsString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    WrongKind(*this, "String");
}

std::optional<std::string> JavaValue::AsOptionalString() const {
    // Only null gives no value; any other kind that is not a string still throws through AsString.
    if (IsNull()) return std::nullopt;
    return AsString();
}

const std::vector<std::string>& JavaValue::AsStringArray() const {
    if (auto* a = std::get_if<std::vector<std::string>>(&v_)) return *a;
    WrongKind(*this, "String[]");
}

// A Java null is stored as the empty kind and not as a null JavaObject, so it throws here; test
// IsNull first where null is possible.
const JavaObject& JavaValue::AsObject() const {
    if (auto* o = std::get_if<JavaObject>(&v_)) return *o;
    WrongKind(*this, "object");
}

}  // namespace platform::jni
