/*
 * Builds the texts of exceptions and sorts exceptions by whose fault they are. Both work on the
 * dynamic type, so a reference to the base class is enough.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>

namespace qx5 {

// An action that is a sentence gets a space, a bare call name a colon, as in "poll: " before the
// system's words.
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
    // The demangler allocates with `malloc`, hence `free`; when it fails it gives null, and the
    // raw name serves.
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr),
                                                          std::free);
    const std::string name = readable ? readable.get() : mangled;
    // Without a colon `rfind` gives `npos`, and adding 1 wraps to 0: the whole name stays.
    return name.substr(name.rfind(':') + 1);
}

TFaultGrade GradeOf(const std::exception& error) {
    // Must come first, since `EPeerFault` is an `Exception` too and would be graded local below.
    if (dynamic_cast<const EPeerFault*>(&error))
        return TFaultGrade::Peer;
    // `bad_alloc` is no run-time error, so without its own test it would end as a bug.
    if (dynamic_cast<const Exception*>(&error) || dynamic_cast<const std::system_error*>(&error) ||
        dynamic_cast<const std::bad_alloc*>(&error))
        return TFaultGrade::Local;
    if (dynamic_cast<const std::logic_error*>(&error))
        return TFaultGrade::Bug;
    // Libraries report what the system or their input refused as run-time errors; anything else is a broken rule.
    return dynamic_cast<const std::runtime_error*>(&error) ? TFaultGrade::Local : TFaultGrade::Bug;
}

std::string Describe(const std::exception& error) {
    return "[" + ClassName(error) + "] " + error.what();
}

} // namespace qx5
