#include "script/program.h"

#include <algorithm>

namespace qx5::script {

const Routine* Program::FindRoutine(std::string_view name) const {
    const SymbolTable& symbols = declarations_->OwnSymbols();
    const auto found = symbols.find(KeyOf(name));
    const auto* routine = found == symbols.end() ? nullptr : std::get_if<const Routine*>(&found->second);
    return routine ? *routine : nullptr;
}

const Variable* Program::FindGlobal(std::string_view name) const {
    const auto found = std::ranges::find(Globals(), KeyOf(name), [](const Variable* v) { return KeyOf(v->name); });
    return found == Globals().end() ? nullptr : *found;
}

const Type& Program::ClassNamed(std::string_view name) const {
    return declarations_->Base().TypeNamed(name);
}

} // namespace qx5::script
