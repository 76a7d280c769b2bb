#pragma once
// The engine log: console lines on stderr and a stream of subscribers called on the writing thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* ToString(LogType type);

// Receives (condition, stack trace, type) on the thread that wrote the line.
using LogHandler = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

class LogStream {
public:
    using Id = std::uint64_t;
    // Thread-safe. A handler may unsubscribe itself (or others) from inside a call. Once Unsubscribe returns,
    // the handler is not running on any other thread and is not called again.
    static Id Subscribe(LogHandler handler);
    static void Unsubscribe(Id id);
    static std::size_t SubscriberCount();
};

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Assertion(std::string_view message);
    static void Exception(const std::exception& error);
    static void Exception(std::string_view message, std::string_view stackTrace = {});
    // Inside a catch block: logs the exception being handled, one not derived from std::exception as
    // "non-standard exception <where>".
    static void CurrentException(std::string_view where);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Console output (stderr). Off: subscribers still see every line.
    static void SetConsoleEnabled(bool enabled);
    static bool ConsoleEnabled();
    // Replaces the console writer (the terminal front end keeps its live line intact); empty restores stderr.
    static void SetConsoleWriter(std::function<void(LogType, const std::string&)> writer);
};

}  // namespace engine
