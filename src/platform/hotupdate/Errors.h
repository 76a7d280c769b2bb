#pragma once
// Errors of the code-module runtime.
#include <exception>
#include <string>

#include "common/Error.h"

namespace platform::hotupdate {

// Bytes that are not a loadable code module for this process (not ELF, other architecture, truncated).
class ModuleFormatError : public foundation::InvalidDataError {
public:
    using InvalidDataError::InvalidDataError;
    const char* Kind() const noexcept override { return "ModuleFormatError"; }
};

// A well-formed module that cannot be loaded here (missing entry points, interfaces, conflicts, dlopen failure).
class ModuleLoadError : public foundation::Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "ModuleLoadError"; }
};

// The module's registration function raised an error; nothing of the module was registered.
class ModuleRegistrationError : public foundation::WrappingError {
public:
    using WrappingError::WrappingError;
    const char* Kind() const noexcept override { return "ModuleRegistrationError"; }
};

}  // namespace platform::hotupdate
