#include "script/declarations.h"

#include "foundation/text.h"

namespace qx5::script {

std::string KeyOf(std::string_view name) {
    return UpperCase(name);
}

Declarations::Declarations(std::shared_ptr<const Declarations> base) : base_(std::move(base)) {
    if (base_)
        globals_ = base_->globals_;
}

const Symbol* Declarations::Find(const std::string& key) const {
    if (const auto found = symbols_.find(key); found != symbols_.end())
        return &found->second;
    return base_ ? base_->Find(key) : nullptr;
}

const Type& Declarations::TypeNamed(std::string_view name) const {
    const Symbol* symbol = Find(KeyOf(name));
    if (!symbol || !std::holds_alternative<const Type*>(*symbol))
        throw std::logic_error("No type " + std::string(name));
    return *std::get<const Type*>(*symbol);
}

Variable& Declarations::KeepGlobal(Variable variable) {
    variable.slot = globals_.size();
    Variable& kept = variables_.emplace_back(std::move(variable));
    globals_.push_back(&kept);
    return kept;
}

} // namespace qx5::script
