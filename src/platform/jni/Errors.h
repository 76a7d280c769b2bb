#pragma once
// Errors of the Java bridge.
#include <string>

#include "common/Error.h"

namespace platform::jni {

// Every bridge error: a JVM that cannot start, a value of the wrong kind, or one of the kinds below.
class JavaError : public common::Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "JavaError"; }
};

// "Java class not found: <name>".
class JavaClassNotFound : public JavaError {
public:
    explicit JavaClassNotFound(const std::string& className);
    const char* Kind() const noexcept override { return "JavaClassNotFound"; }
    const std::string& ClassName() const { return className_; }

private:
    std::string className_;
};

// A method, constructor or field that the class does not have for the given argument kinds.
class JavaMemberNotFound : public JavaError {
public:
    using JavaError::JavaError;
    const char* Kind() const noexcept override { return "JavaMemberNotFound"; }
};

// A Java exception thrown by a call. what() is "<class>: <message>" (the class alone without a message).
class JavaException : public JavaError {
public:
    JavaException(std::string javaClass, std::string javaMessage, std::string stackTrace);
    const char* Kind() const noexcept override { return "JavaException"; }
    const std::string& JavaClassName() const { return javaClass_; }
    const std::string& JavaMessage() const { return javaMessage_; }
    const std::string& JavaStackTrace() const { return stackTrace_; }

private:
    std::string javaClass_;
    std::string javaMessage_;
    std::string stackTrace_;
};

}  // namespace platform::jni
