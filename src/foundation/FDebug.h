#pragma once
// FDebug: the framework logger. Each call prints to the engine log or, when the level keeps that kind of
// line off the console, hands the text to one of three hooks. Static members only; any thread may log.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/args.h>
#include <fmt/format.h>

#include "common/Error.h"
#include "common/Traits.h"
#include "engine/Object.h"

enum class FLogLevel : std::int32_t { Verbose = 0, Warning = 1, Error = 2, None = 3 };

namespace foundation {

// Text form of an object, as logged: texts as they are, "True"/"False", numbers by fmt, errors by their
// full text, objects by ToString(); an absent object (null pointer, empty optional) is "".
template <class T>
std::string TextOf(const T& value);

namespace detail {
using common::IsOptional;
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<engine::Ref<T>> : std::true_type {};

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;
}  // namespace detail

template <class T>
std::string TextOf(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_array_v<T>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return value ? std::string(value) : std::string();
    } else if constexpr (detail::TextLike<D>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<D, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_same_v<D, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_arithmetic_v<D>) {
        return fmt::format("{}", value);
    } else if constexpr (std::is_enum_v<D>) {
        // An enum with a text form (a ToString found next to it) logs its member name, else its number.
        if constexpr (requires { { ToString(value) } -> std::convertible_to<std::string>; }) {
            return std::string(ToString(value));
        } else {
            return fmt::format("{}", static_cast<std::underlying_type_t<D>>(value));
        }
    } else if constexpr (detail::IsOptional<D>::value) {
        return value ? TextOf(*value) : std::string();
    } else if constexpr (std::is_pointer_v<D> || detail::IsSmartPointer<D>::value) {
        return value ? TextOf(*value) : std::string();
    } else if constexpr (detail::IsRef<D>::value) {
        return value ? TextOf(*value) : std::string();
    } else if constexpr (std::is_same_v<D, std::exception_ptr>) {
        return FullText(value);
    } else if constexpr (std::is_base_of_v<std::exception, D>) {
        return FullText(value);
    } else if constexpr (requires { { value.ToString() } -> std::convertible_to<std::string>; }) {
        return value.ToString();
    } else if constexpr (requires { { ToString(value) } -> std::convertible_to<std::string>; }) {
        return ToString(value);
    } else {
        return fmt::format("{}", value);
    }
}

}  // namespace foundation

class FDebug {
public:
    using HookFunction = std::function<void(const std::string&)>;

    // A callback slot that may be replaced while other threads call it. Its storage is never freed, so
    // threads still logging at process exit never see a destroyed slot.
    class Hook {
    public:
        explicit constexpr Hook(int slot) : slot_(slot) {}
        Hook(const Hook&) = delete;
        Hook& operator=(HookFunction function);
        Hook& operator=(std::nullptr_t);
        explicit operator bool() const;
        // The current callback (empty when none is set).
        HookFunction Get() const;
        // Calls the current callback with text; false when none is set.
        bool Invoke(const std::string& text) const;

    private:
        int slot_;
    };

    static Hook OnLog;      // info lines kept off the console
    static Hook OnWarning;  // warnings kept off the console
    static Hook OnError;    // errors kept off the console and failed assertions

    static void Init(FLogLevel logLevel, std::int32_t maxStrLen = 1000);
    static FLogLevel LogLevel();
    static std::int32_t MaxStrLen();

    template <class T>
    static void Log(const T& message) { Route(Kind::Log, MessageText(message)); }
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) { Route(Kind::Log, Format(format, args...)); }
    template <class T>
    static void LogWarning(const T& message) { Route(Kind::Warning, MessageText(message)); }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... args) {
        Route(Kind::Warning, Format(format, args...));
    }
    template <class T>
    static void LogError(const T& message) { Route(Kind::Error, MessageText(message)); }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... args) {
        Route(Kind::Error, Format(format, args...));
    }

    static void Assert(bool condition) {
        if (!condition) Route(Kind::Assertion, "Assert failed");
    }
    // A text message is passed unchanged (never cut); any other object by its cut message text.
    template <class T>
    static void Assert(bool condition, const T& message) {
        if (condition) return;
        if constexpr (foundation::detail::TextLike<T>) {
            Route(Kind::Assertion, "Assert failed: " + foundation::TextOf(message));
        } else {
            Route(Kind::Assertion, "Assert failed: " + MessageText(message));
        }
    }
    template <class... A>
    static void AssertFormat(bool condition, std::string_view format, const A&... args) {
        if (condition) return;
        Route(Kind::Assertion, "Assert failed: " + Format(format, args...));
    }
    template <class T>
    static void LogAssertion(const T& message) { Route(Kind::Assertion, "Assert failed: " + MessageText(message)); }
    template <class... A>
    static void LogAssertionFormat(std::string_view format, const A&... args) {
        Route(Kind::Assertion, "Assert failed: " + Format(format, args...));
    }

    // Composite formatting: "{0}", "{1}" ... replaced by the arguments' text forms (numbers keep their
    // type, so "{0:.2f}" works). A bad format or a missing argument throws fmt::format_error.
    template <class... A>
    static std::string Format(std::string_view format, const A&... args) {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        (PushArg(store, args), ...);
        return fmt::vformat(format, store);
    }

    // Message text of an object: its text form, cut to MAXSTRLEN UTF-16 code units when 0 < MAXSTRLEN.
    template <class T>
    static std::string MessageText(const T& message) { return Cut(foundation::TextOf(message)); }

private:
    enum class Kind { Log, Warning, Error, Assertion };

    template <class T>
    static void PushArg(fmt::dynamic_format_arg_store<fmt::format_context>& store, const T& arg) {
        using D = std::decay_t<T>;
        if constexpr (std::is_arithmetic_v<D> && !std::is_same_v<D, bool> && !std::is_same_v<D, char>) {
            store.push_back(arg);
        } else {
            store.push_back(foundation::TextOf(arg));
        }
    }

    static std::string Cut(std::string text);
    static void Route(Kind kind, const std::string& text);
};
