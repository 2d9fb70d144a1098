#include "script/compiler/scope.h"

#include <algorithm>

namespace qx5::script {
namespace {

bool HasMember(const Type& type, const std::string& key) {
    return type.FindMember(key) || std::ranges::find(type.fields, key, &Field::key) != type.fields.end();
}

} // namespace

void Scope::EnterRoutine(Routine& routine) {
    routine_ = &routine;
    EnterBlock();
}

void Scope::LeaveRoutine() {
    LeaveBlock();
    routine_ = nullptr;
    result = nullptr;
    usedLocals.clear();
    locals_.clear();
}

void Scope::EnterBlock(std::optional<Opened> opened) {
    levels_.push_back({{}, std::move(opened)});
}

void Scope::Declare(const std::string& name, const SourcePos& position, Symbol symbol) {
    SymbolTable& symbols = levels_.empty() ? declarations_.OwnSymbols() : levels_.back().symbols;
    if (!symbols.emplace(KeyOf(name), std::move(symbol)).second) {
        throw CompileError(position, "Duplicate identifier '" + name + "'");
    }
}

Variable& Scope::DeclareVariable(Variable variable) {
    if (routine_) {
        variable.slot = NewSlot();
        if (variable.storage == Variable::Storage::Global)
            variable.storage = Variable::Storage::Local;
    }
    Variable& kept =
        routine_ ? locals_.emplace_back(std::move(variable)) : declarations_.KeepGlobal(std::move(variable));
    Declare(kept.name, kept.position, &kept);
    return kept;
}

Scope::Meaning Scope::Find(const std::string& key) const {
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
        if (const auto found = level->symbols.find(key); found != level->symbols.end())
            return {&found->second, nullptr};
        if (level->opened && HasMember(*level->opened->holder.type, key))
            return {nullptr, &*level->opened};
    }
    return {declarations_.Find(key), nullptr};
}

} // namespace qx5::script
