#pragma once

#include "platform/ansi_string.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The lexical rules of a text, all ASCII.
struct TokenizerRules {
    std::string delimiters = " \r\n";   ///< end a token and are skipped
    std::vector<std::string> operators; ///< tokens of their own; the longest match wins
    std::optional<char> container;      ///< the quote around a token that may hold anything else
};

/// Cuts a text into tokens. `String` is `AnsiString` or `std::string`.
template <typename String>
class BasicTokenizer {
public:
    using View = std::basic_string_view<char, typename String::traits_type>;

    BasicTokenizer(TokenizerRules rules, String text);

    /// The next token, without its quotes; empty at the end. An unclosed quote runs to the last character but one.
    String NextToken();
    String NextTokenU();
    /// What `NextToken` would give.
    String Peek() const { return Scan().text; }
    /// Reads tokens while they equal the given ones; true when all did.
    bool TokenChainMatch(std::initializer_list<View> tokens);
    /// After an `open` was read: the raw text up to its `close`, which is taken too. None when that is missing.
    std::optional<String> ContainerText(char open, char close);
    void IgnoreRestOfLine();

    const String& CurrentToken() const { return current_.text; }
    /// Tells a quoted "=" from the operator, and a quoted empty text from the end.
    bool CurrentIsQuoted() const { return current_.quoted; }
    /// Where the current token starts, from 0.
    std::size_t StringPos() const { return current_.start; }
    /// Whether no token is left.
    bool ParseEnd() const { return NextStart() == text_.size(); }

private:
    struct Token {
        String text;
        std::size_t start = 0;
        std::size_t end = 0;
        bool quoted = false;
    };

    std::size_t NextStart() const;
    std::size_t OperatorLength(std::size_t position) const;
    bool IsDelimiter(char c) const { return rules_.delimiters.find(c) != std::string::npos; }
    Token Scan() const;

    TokenizerRules rules_;
    String text_;
    std::size_t position_ = 0;
    Token current_;
};

extern template class BasicTokenizer<AnsiString>;
extern template class BasicTokenizer<std::string>;

using TTokenizer = BasicTokenizer<AnsiString>;
using Utf8Tokenizer = BasicTokenizer<std::string>;

} // namespace qx5
