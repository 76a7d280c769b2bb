/*
 * Carries a native answer from its entry point to a stored C++ action, and reads its JSON text
 * into a result. A Java proxy unpacks boxed arguments in Invoke, while a libffi trampoline unpacks
 * C arguments; both end in an action of the same signature. Actions built by the converter use
 * Read to fill the result and ReportUnread to log the reason when that fails. A second proxy
 * answers Java with a string from a stored function. Each proxy guards its listener with its own
 * mutex, which is not held while the listener runs.
 */
#include "kovasdk/core/CallbackConverter.h"

#include <ffi.h>
#include <fmt/format.h>

#include "common/JsonText.h"
#include "engine/Log.h"

namespace KovaSDK::Bean::Listener {

// The returned pointer shares ownership, so an action already taken here stays alive while it runs
// even if SetListener replaces it meanwhile.
std::shared_ptr<const CommonCallback::Action> CommonCallback::Current() const {
    std::lock_guard lock(mutex_);
    return listener_;
}

CommonCallback::Action CommonCallback::Listener() const {
    auto current = Current();
    return current ? *current : Action();
}

void CommonCallback::SetListener(Action listener) {
    // An empty action is stored as null, so a non-null listener_ can be called without a further
    // check.
    auto next = listener ? std::make_shared<const Action>(std::move(listener)) : nullptr;
    std::lock_guard lock(mutex_);
    listener_ = std::move(next);
}

void CommonCallback::onResult(std::int32_t resultCode, const std::string& msg,
                              const std::optional<std::string>& result) {
    // The lock is already released when the action runs, so an action may call SetListener on this
    // same object without deadlock; the new listener serves the next result.
    auto current = Current();
    if (!current) throw foundation::InvalidOperationError("CommonCallback: onResult without a listener");
    (*current)(resultCode, msg, result);
}

platform::jni::JavaValue CommonCallback::Invoke(const std::string& method,
                                                const std::vector<platform::jni::JavaValue>& args) {
    if (method != "onResult" || args.size() != 3)
        throw platform::jni::JavaError(
            fmt::format("CommonCallback: {} with {} arguments is not a method of {}", method, args.size(), kInterface));
    // A null code counts as 0 and a null msg as "", but a null result stays nullopt, which Read
    // reports as "no text".
    std::int32_t code = args[0].IsNull() ? 0 : args[0].AsInt();
    onResult(code, args[1].AsOptionalString().value_or(""), args[2].AsOptionalString());
    return {};
}

namespace {

struct Closure {
    CommonListener::Action action;
    ffi_cif cif{};
    // Must match the parameters of CommonDelegate in order and width. libffi keeps pointers to
    // this array and to cif, so a Closure must stay at one address once prepared.
    ffi_type* argTypes[3] = {&ffi_type_sint32, &ffi_type_pointer, &ffi_type_pointer};
    ffi_closure* closure = nullptr;
    void* code = nullptr;
};

void Trampoline(ffi_cif*, void*, void** args, void* userData) {
    auto* self = static_cast<Closure*>(userData);
    // libffi passes the address of each argument, hence one more dereference than the C signature
    // suggests.
    std::int32_t resultCode = *static_cast<std::int32_t*>(args[0]);
    const char* msg = *static_cast<const char**>(args[1]);
    const char* result = *static_cast<const char**>(args[2]);
    try {
        self->action(resultCode, msg ? std::string(msg) : std::string(),
                     result ? std::optional<std::string>(result) : std::nullopt);
    } catch (...) {
        engine::Log::Error("CommonListener: callback failed: " + foundation::FullText(std::current_exception()));
    }
}

// Every closure made, kept for the process (reachable, so leak checkers see it as held).
struct Closures {
    std::mutex mutex;
    std::vector<std::unique_ptr<Closure>> all;
};
Closures& AllClosures() {
    static auto* closures = new Closures;
    return *closures;
}

}  // namespace

std::intptr_t CommonListener::Register(Action action) {
    if (!action) throw foundation::ArgumentMissingError("CommonListener: an action is required");
    // Kept for the process: native code may call the pointer at any time.
    auto self = std::make_unique<Closure>();
    self->action = std::move(action);
    // Yields two addresses: closure is the block to prepare and to free, code is the one native
    // callers jump to. They may differ, so neither can stand in for the other.
    self->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &self->code));
    if (!self->closure) throw foundation::InvalidOperationError("CommonListener: no memory for a native closure");
    if (ffi_prep_cif(&self->cif, FFI_DEFAULT_ABI, 3, &ffi_type_void, self->argTypes) != FFI_OK ||
        ffi_prep_closure_loc(self->closure, &self->cif, &Trampoline, self.get(), self->code) != FFI_OK) {
        ffi_closure_free(self->closure);
        throw foundation::InvalidOperationError("CommonListener: the native closure could not be prepared");
    }
    auto pointer = reinterpret_cast<std::intptr_t>(self->code);
    auto& closures = AllClosures();
    std::lock_guard lock(closures.mutex);
    // Moves only the owning pointer: the Closure keeps its heap address, so the user data given to
    // libffi stays right when the vector grows.
    closures.all.push_back(std::move(self));
    return pointer;
}

}  // namespace KovaSDK::Bean::Listener

namespace KovaSDK::Bean::Result {

std::optional<std::string> CallbackConverter::Read(BasicResult& result, const std::optional<std::string>& text) {
    using Json = nlohmann::ordered_json;
    if (!text) return "no text";
    Json answer;
    try {
        answer = common::ParseJson<Json>(*text);
    } catch (const Json::parse_error& e) {
        return fmt::format("not JSON at byte {}", e.byte);
    } catch (const Json::out_of_range&) {
        // A number such as 1e400 is well formed but overflows a double; the library raises
        // out_of_range for it, not parse_error, so it needs its own handler.
        return "not JSON: a number too large for a double";
    }
    if (!answer.is_object()) return "not an object";
    try {
        result.Parse(answer);
    } catch (const foundation::InvalidDataError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void CallbackConverter::ReportUnread(const char* bean, const std::string& reason) {
    engine::Log::Error(fmt::format("CallbackConverter: {} answer not read: {}", bean, reason));
}

}  // namespace KovaSDK::Bean::Result

void QDDynamicSuperPropertiesHandler::setCallback(Function function) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(function);
}

std::optional<std::string> QDDynamicSuperPropertiesHandler::getDynamicSuperProperties() {
    Function function;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the function runs unlocked and may itself call setCallback.
        function = listener_;
    }
    if (!function) return std::nullopt;
    return function();
}

platform::jni::JavaValue QDDynamicSuperPropertiesHandler::Invoke(const std::string& method,
                                                                 const std::vector<platform::jni::JavaValue>& args) {
    if (method != "getDynamicSuperProperties" || !args.empty())
        throw platform::jni::JavaError(fmt::format("QDDynamicSuperPropertiesHandler: {} is not a method of {}", method,
                                                   kInterface));
    return platform::jni::JavaValue(getDynamicSuperProperties());
}
