#include "common/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace common {
namespace {

std::string TypeName(const std::exception& error) {
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->Kind();
    const char* raw = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(raw);
}

}  // namespace

std::string WrappingError::InnerMessage() const { return ExceptionText(inner_, ""); }

std::string ExceptionText(std::exception_ptr error, std::string_view nonStandard) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(nonStandard);
    }
}

std::string FullText(const std::exception& error) {
    std::string text = TypeName(error) + ": " + error.what();
    const auto* wrapping = dynamic_cast<const WrappingError*>(&error);
    // Inner chains are short; the bound only guards against a cycle built by hand.
    for (int depth = 0; wrapping != nullptr && wrapping->Inner() && depth < 32; ++depth) {
        try {
            std::rethrow_exception(wrapping->Inner());
        } catch (const std::exception& inner) {
            text += " ---> " + TypeName(inner) + ": " + inner.what();
            wrapping = dynamic_cast<const WrappingError*>(&inner);
            continue;
        } catch (...) {
            text += " ---> unknown error";
        }
        break;
    }
    return text;
}

std::string FullText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return FullText(e);
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace common
