#pragma once

#include "script/compiler/statement_parser.h"
#include "script/compiler/type_parser.h"
#include "script/program.h"

namespace qx5::script {

/// Compiles a text into `Declarations`, in one pass. The first error ends it with a `CompileError`.
class DeclarationParser {
public:
    DeclarationParser(std::string_view text, Declarations& declarations, CompileOptions options = {});

    /// A whole script. Gives its main block.
    const Routine& ParseProgram();
    /// Sections that a library offers.
    void ParseLibrarySections();
    /// A `procedure` or `function` heading that is the whole text.
    Routine ParseLibraryHeading();

    /// Hints, warnings, and the errors that do not end the compilation.
    std::vector<Message> messages;

private:
    void ParseUses();
    bool ParseSection();
    void ParseConstantDeclaration();
    void ParseTypeDeclaration();
    void ParseVariableDeclaration();
    bool AcceptRegistryDirective();
    Routine ParseHeading();
    void ParseParameterGroup(Routine& routine);
    void ParseRoutine();
    Routine& DeclareRoutine(Routine heading);
    void ParseBody(Routine& routine);
    void DeclareParameters(const Routine& routine);
    void Initialise(const Variable& variable);
    void ReportUnused(const Routine& routine);
    const Routine& ParseMainBlock();

    TokenReader tokens_;
    Scope scope_;
    ExpressionParser expressions_;
    StatementParser statements_;
    TypeParser types_;
    CompileOptions options_;
    std::vector<Routine*> forwards_;      ///< still without a body
    std::vector<const Variable*> locals_; ///< of the current routine
    Block prologue_;                      ///< what gives them their first values
};

} // namespace qx5::script
