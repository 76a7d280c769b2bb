#include "launcher/FSM.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace fsm_detail {

namespace {
std::string Demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}
}  // namespace

std::string TypeName(const std::type_info& type) { return Demangle(type.name()); }
std::string TypeName(std::type_index type) { return Demangle(type.name()); }

}  // namespace fsm_detail
