#pragma once

#include "script/compiler/intrinsics.h"
#include "script/compiler/operand.h"
#include "script/compiler/scope.h"
#include "script/compiler/token_reader.h"

namespace qx5::script {

/// Compiles expressions. An operand that it returns is never the name of a type.
class ExpressionParser {
public:
    ExpressionParser(TokenReader& tokens, Scope& scope) : tokens_(tokens), scope_(scope) {}

    Operand Parse() { return ParseLevel(0); }
    Operand Parse(const Type& type);
    /// Stops before a relation, as the bounds of a subrange must.
    Operand ParseWithoutRelation() { return ParseLevel(1); }
    /// A name with its selectors and arguments. Assigning to a property or to a character of a string is a call,
    /// so in these cases the designator takes in the `:=` and the value.
    Operand ParseDesignator();
    /// `a, b..c`
    std::vector<ListItem> ParseListItems();
    const Type& ParseClassName();

private:
    Operand ParseLevel(int level);
    Operand ParseFactor();
    Operand ParseLiteral();
    Operand ParseName();
    Operand ParseSymbol(const Symbol& symbol, const Token& name);
    Operand ParseTypeUse(const Type& type, const SourcePos& position);
    Operand ParseIntrinsic(const Intrinsic& intrinsic, const SourcePos& position);
    Operand ParseIntrinsicArgument(const Intrinsic& intrinsic);
    Operand ParseSelectors(Operand operand);
    Operand ParseMember(Operand owner, const Token& name);
    Operand ParseProperty(Operand object, const Member& property, const SourcePos& position);
    Operand ParseIndex(Operand container);
    Operand ParseCall(const Routine& routine, std::vector<ExprPtr> arguments, const SourcePos& position);
    void ParseArguments(const Routine& routine, std::vector<ExprPtr>& arguments);
    auto EnterExpression();
    void CountOperation();

    TokenReader& tokens_;
    Scope& scope_;
    int depth_ = 0;
    int operations_ = 0;
};

} // namespace qx5::script
