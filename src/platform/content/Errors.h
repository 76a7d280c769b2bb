#pragma once
// Errors of the content system.
#include <string>

#include "common/Error.h"

namespace platform::content {

// Bad content, a failed request, a failed verification: the operation that met it fails with this.
class ContentError : public common::Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "ContentError"; }
};

// A catalog, manifest or settings file that cannot be read or is not valid.
class FormatError : public ContentError {
public:
    using ContentError::ContentError;
    const char* Kind() const noexcept override { return "FormatError"; }
};

// Reading a handle that was released (or never referred to an operation).
class InvalidHandleError : public common::InvalidOperationError {
public:
    InvalidHandleError() : InvalidOperationError("Attempting to use an invalid operation handle") {}
    const char* Kind() const noexcept override { return "InvalidHandleError"; }
};

}  // namespace platform::content
