#include "script/program.h"

#include "script/compiler/declaration_parser.h"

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

Compilation Compile(AnsiView source, const Library& library, const CompileOptions& options) {
    auto declarations = std::make_shared<Declarations>(library.GetDeclarations());
    std::optional<DeclarationParser> parser;
    try {
        parser.emplace(AsBytes(source), *declarations, options);
        const Routine& mainBlock = parser->ParseProgram();
        const bool refused = std::ranges::count(parser->messages, Message::Kind::Error, &Message::kind) > 0;
        return {refused ? nullptr : std::make_shared<Program>(declarations, mainBlock), std::move(parser->messages)};
    } catch (const CompileError& error) {
        std::vector<Message> messages = parser ? std::move(parser->messages) : std::vector<Message>();
        messages.push_back({Message::Kind::Error, error.what(), error.position});
        return {nullptr, std::move(messages)};
    }
}

} // namespace qx5::script
