#pragma once
// Errors of the content system.
#include <stdexcept>
#include <string>

namespace platform::content {

// Bad content, a failed request, a failed verification: the operation that met it fails with this.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A catalog, manifest or settings file that cannot be read or is not valid.
class FormatError : public ContentError {
public:
    using ContentError::ContentError;
};

// Reading a handle that was released (or never referred to an operation).
class InvalidHandleError : public std::logic_error {
public:
    InvalidHandleError() : std::logic_error("Attempting to use an invalid operation handle") {}
};

}  // namespace platform::content
