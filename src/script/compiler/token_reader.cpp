#include "script/compiler/token_reader.h"

#include <algorithm>
#include <utility>

namespace qx5::script {

Token TokenReader::Take() {
    return std::exchange(current_, lexer_.Next());
}

bool TokenReader::Accept(std::string_view key) {
    if (!Is(key))
        return false;
    current_ = lexer_.Next();
    return true;
}

void TokenReader::Expect(std::string_view key) {
    if (!Accept(key))
        Expected("'" + std::string(key) + "'");
}

Token TokenReader::ExpectName() {
    if (!Is(Token::Kind::Name))
        Expected("Identifier");
    return Take();
}

void TokenReader::Expected(const std::string& what) const {
    throw CompileError(Position(), what + (Is(Token::Kind::End) ? " expected, but the text ends" : " expected"));
}

TokenReader::Nesting::Nesting(TokenReader& reader) : reader_(reader) {
    constexpr int kMaxDepth = 100;
    if (reader.depth_ == kMaxDepth)
        throw CompileError(reader.Position(), "Nested too deeply");
    ++reader.depth_;
}

} // namespace qx5::script
