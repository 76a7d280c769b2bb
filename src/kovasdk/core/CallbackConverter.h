#pragma once
// The native result bridge: a native answer (resultCode, msg, result JSON text) becomes a typed result and
// reaches the caller's callback.
//
//   auto cb = CallbackConverter::Register<LoginResult>([](const LoginResult& r) { ... });
//   NativeSdk::Instance().Call(NativeSdk::kLogin, cb);
//
// Threads: onResult runs on the native side's thread; parsing and the callback run there, with no switch
// to the main thread. Answers to different callbacks may be parsed at the same time.
// Count: one callback per onResult, in call order; a proxy may answer any number of times.
// Failure: a result that is not JSON, not an object, absent, or that the bean cannot read still reaches the
//   callback, as a new T with status (6, "Data parse error"), IsSucceeded false and members at their
//   defaults, and one engine error line "CallbackConverter: <bean> answer not read: <reason>" (the answer's
//   text is never logged). An exception of the callback itself leaves onResult toward the Java caller.
// Lifetime: Java's reference keeps a CommonCallback alive; pointers made by GetIntPtr and
//   CommonListener::Register stay valid for the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Error.h"
#include "kovasdk/core/BasicResult.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Bean::Listener {

// Proxy of "com.vaskel.kovasdk.callback.QDCommonCallback"; onResult runs Listener.
class CommonCallback : public platform::jni::JavaProxy {
public:
    using Action = std::function<void(std::int32_t resultCode, const std::string& msg,
                                      const std::optional<std::string>& result)>;
    static constexpr const char* kInterface = "com.vaskel.kovasdk.callback.QDCommonCallback";

    CommonCallback() : JavaProxy(kInterface) {}

    Action Listener() const;
    void SetListener(Action listener);
    // The entry of the native side.
    void onResult(std::int32_t resultCode, const std::string& msg, const std::optional<std::string>& result);

    platform::jni::JavaValue Invoke(const std::string& method,
                                    const std::vector<platform::jni::JavaValue>& args) override;

private:
    std::shared_ptr<const Action> Current() const;
    mutable std::mutex mutex_;
    std::shared_ptr<const Action> listener_;
};

// Native-callable form of an action: void(int32_t resultCode, const char* msg, const char* result), UTF-8
// texts, null for none. An exception of the action cannot cross the C caller: it is logged as an engine
// error "CommonListener: callback failed: <full text>".
class CommonListener {
public:
    using CommonDelegate = void (*)(std::int32_t resultCode, const char* msg, const char* result);
    using Action = CommonCallback::Action;
    // A pointer valid for the process; throws foundation::ArgumentMissingError for an empty action.
    static std::intptr_t Register(Action action);
};

}  // namespace KovaSDK::Bean::Listener

namespace KovaSDK::Bean::Result {

class CallbackConverter {
public:
    template <class T>
    using Callback = std::function<void(const T&)>;

    // T is BasicResult or derived, constructible without arguments. An empty callback throws
    // foundation::ArgumentMissingError.
    template <class T>
    static std::shared_ptr<KovaSDK::Bean::Listener::CommonCallback> Register(Callback<T> callback) {
        auto proxy = std::make_shared<KovaSDK::Bean::Listener::CommonCallback>();
        proxy->SetListener(MakeAction<T>(std::move(callback)));
        return proxy;
    }

    template <class T>
    static std::intptr_t GetIntPtr(Callback<T> callback) {
        return KovaSDK::Bean::Listener::CommonListener::Register(MakeAction<T>(std::move(callback)));
    }

    // Reads one answer into result (already constructed); returns the reason it could not, or none.
    static std::optional<std::string> Read(BasicResult& result, const std::optional<std::string>& text);
    // The line for an answer that could not be read.
    static void ReportUnread(const char* bean, const std::string& reason);

private:
    template <class T>
    static KovaSDK::Bean::Listener::CommonCallback::Action MakeAction(Callback<T> callback) {
        static_assert(std::is_base_of_v<BasicResult, T> && std::is_default_constructible_v<T>,
                      "results derive from BasicResult and are constructible without arguments");
        if (!callback) throw foundation::ArgumentMissingError("CallbackConverter: a callback is required");
        return [callback = std::move(callback)](std::int32_t, const std::string&,
                                                const std::optional<std::string>& text) {
            T result;
            if (auto reason = Read(result, text)) {
                ReportUnread(T::kBeanName, *reason);
                result = T();
                const auto& parseError = KovaSDK::Core::Event::BaseCode::DataParseError();
                result.SetStatus(Status(parseError.Code(), parseError.Message()));
                result.SetIsSucceeded(false);
            }
            callback(result);
        };
    }
};

}  // namespace KovaSDK::Bean::Result

// Proxy of "com.vaskel.kovasdk.callback.QDDynamicSuperPropertiesHandler": getDynamicSuperProperties
// answers what the function set by setCallback returns, or Java null while none is set. Any thread.
class QDDynamicSuperPropertiesHandler : public platform::jni::JavaProxy {
public:
    using Function = std::function<std::string()>;
    static constexpr const char* kInterface = "com.vaskel.kovasdk.callback.QDDynamicSuperPropertiesHandler";

    QDDynamicSuperPropertiesHandler() : JavaProxy(kInterface) {}

    void setCallback(Function function);
    std::optional<std::string> getDynamicSuperProperties();

    platform::jni::JavaValue Invoke(const std::string& method,
                                    const std::vector<platform::jni::JavaValue>& args) override;

private:
    std::mutex mutex_;
    Function listener_;
};
