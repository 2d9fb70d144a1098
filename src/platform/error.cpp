#include "platform/error.h"

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace qx5 {

EOSError::EOSError(const std::string& action, int code)
    : Exception(action + (action.ends_with('.') ? " " : ": ") + SysErrorMessage(code)), code_(code) {}

std::string SysErrorMessage(int code) {
    return std::generic_category().message(code);
}

bool IsOutOfSpace(int code) {
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

bool IsOutOfSpace(const std::exception& error) {
    const auto* system = dynamic_cast<const EOSError*>(&error);
    return system && IsOutOfSpace(system->Code());
}

std::string ClassName(const std::exception& error) {
    return TypeName(typeid(error));
}

std::string TypeName(const std::type_info& type) {
    const char* mangled = type.name();
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr),
                                                          std::free);
    const std::string name = readable ? readable.get() : mangled;
    return name.substr(name.rfind(':') + 1);
}

std::string Describe(const std::exception& error) {
    return "[" + ClassName(error) + "] " + error.what();
}

} // namespace qx5
