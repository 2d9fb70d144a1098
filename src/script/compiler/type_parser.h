#pragma once

#include "script/compiler/expression_parser.h"

namespace qx5::script {

/// Compiles types, and constants of a given type.
class TypeParser {
public:
    TypeParser(TokenReader& tokens, Scope& scope, ExpressionParser& expressions)
        : tokens_(tokens), scope_(scope), expressions_(expressions) {}

    /// A new type gets `name`, where one is given.
    const Type& Parse(const std::string& name = {});
    /// The name of a type, or `array of …`.
    const Type& ParseParameterType();
    /// An expression, or for an array or record its parts in parentheses.
    Value ParseConstant(const Type& type);
    /// `a, b, c`
    std::vector<Token> ParseNames();

private:
    const Type* FindNamed() const;
    const Type& ParseNamed();
    const Type& ParseOrdinal();
    Type& ParseNew();
    Type& ParseEnum();
    Type& ParseSubrange();
    Type& ParseSet();
    Type& ParseArray();
    Type& ParseDimensions();
    Type& ParseRecord();
    Type& DynamicArrayOf(const Type& element);
    Type& Checked(Type type);

    TokenReader& tokens_;
    Scope& scope_;
    ExpressionParser& expressions_;
};

} // namespace qx5::script
