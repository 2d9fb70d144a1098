#include "script/host/compile.h"

#include "script/compiler/declaration_parser.h"

#include <algorithm>

namespace qx5::script {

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
