#pragma once
// The error family of the client: one base, one class per kind of failure the system names.
// Every error the client throws derives from Error, so one catch of Error sees them all and FullText
// names the kind of each.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // Kind name used in an error's full text ("InvalidDataError: ...").
    virtual const char* Kind() const noexcept { return "Error"; }
};


// The call is not valid in the object's current state.
class InvalidOperationError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "InvalidOperationError"; }
};

// Input that cannot be read as what it claims to be (bad JSON, bad archive, bad format).
class InvalidDataError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "InvalidDataError"; }
};

class NotImplementedError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "NotImplementedError"; }
};

class KeyNotFoundError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "KeyNotFoundError"; }
};

// An object that must be present was not (a destroyed component, a missing instance).
class NullReferenceError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "NullReferenceError"; }
};

// Base of the errors that wrap the error that caused them.
class WrappingError : public Error {
public:
    WrappingError(const std::string& message, std::exception_ptr inner) : Error(message), inner_(std::move(inner)) {}
    // The causing error; null when there was none.
    std::exception_ptr Inner() const noexcept { return inner_; }
    // Message of the causing error, or "" when there is none or it carries no message.
    std::string InnerMessage() const;

private:
    std::exception_ptr inner_;
};

// An argument the call cannot take; may carry the error that made it unusable.
class ArgumentError : public WrappingError {
public:
    explicit ArgumentError(const std::string& message, std::exception_ptr inner = nullptr)
        : WrappingError(message, std::move(inner)) {}
    const char* Kind() const noexcept override { return "ArgumentError"; }
};

// A required argument was absent (null text, empty callback, null object).
class ArgumentMissingError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
    const char* Kind() const noexcept override { return "ArgumentMissingError"; }
};

// An object is not of the type the caller needs ("<type> is not a <base>").
class InvalidCastError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "InvalidCastError"; }
};

// An object (agent, type instance) could not be created.
class CreationError : public WrappingError {
public:
    using WrappingError::WrappingError;
    const char* Kind() const noexcept override { return "CreationError"; }
};

// A component failed to initialise.
class InitializationError : public WrappingError {
public:
    using WrappingError::WrappingError;
    const char* Kind() const noexcept override { return "InitializationError"; }
};

// A file or folder that cannot be read or written; the message names the path and the system's reason.
class IoError : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "IoError"; }
};

// The message (what()) of the error; nonStandard for an exception not derived from std::exception, "" for none.
std::string ExceptionText(std::exception_ptr error, std::string_view nonStandard = "unknown error");

// Full text of an error: kind, message and, for wrapping errors, the chain of inner errors.
// Used where the system logs "the error's full text".
std::string FullText(const std::exception& error);
std::string FullText(std::exception_ptr error);

}  // namespace common

// The error family keeps its names in namespace foundation.
namespace foundation {
using common::ArgumentError;
using common::ArgumentMissingError;
using common::CreationError;
using common::Error;
using common::ExceptionText;
using common::FullText;
using common::InitializationError;
using common::InvalidCastError;
using common::InvalidDataError;
using common::InvalidOperationError;
using common::IoError;
using common::KeyNotFoundError;
using common::NotImplementedError;
using common::NullReferenceError;
using common::WrappingError;
}  // namespace foundation
