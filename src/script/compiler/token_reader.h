#pragma once

#include "script/compiler/lexer.h"

namespace qx5::script {

/// The parser's view of the text: the current token and ways to step over it.
/// A `key` is a word in upper case or a symbol.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : lexer_(text), current_(lexer_.Next()) {}

    const Token& Current() const { return current_; }
    const SourcePos& Position() const { return current_.position; }
    bool Is(std::string_view key) const { return current_.key == key; }
    bool Is(Token::Kind kind) const { return current_.kind == kind; }
    bool NextIs(std::string_view key) const { return Lexer(lexer_).Next().key == key; }

    Token Take();
    /// Steps over the token if it is `key`.
    bool Accept(std::string_view key);
    void Expect(std::string_view key);
    Token ExpectName();
    /// Fails with "`what` expected".
    [[noreturn]] void Expected(const std::string& what) const;

    /// Counts one level of nesting while it lives, so that no text can exhaust the stack.
    class Nesting {
    public:
        explicit Nesting(TokenReader& reader);
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        ~Nesting() { --reader_.depth_; }

    private:
        TokenReader& reader_;
    };

private:
    Lexer lexer_;
    Token current_;
    int depth_ = 0;
};

} // namespace qx5::script
