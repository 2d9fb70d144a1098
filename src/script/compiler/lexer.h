#pragma once

#include "script/error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx5::script {

/// Ends a compilation. It never leaves the compiler: callers get it as a `Message`.
class CompileError : public Exception {
public:
    CompileError(const SourcePos& where, const std::string& text) : Exception(text), position(where) {}

    SourcePos position;
};

struct Token {
    enum class Kind { End, Name, Keyword, Symbol, Integer, Real, String };

    Kind kind = Kind::End;
    SourcePos position;
    std::string key;      ///< names, keywords and symbols, in upper case
    std::string spelling; ///< a name as written; the bytes of a string
    std::int64_t integer = 0;
    double real = 0;
};

/// Cuts Pascal text into tokens. It is cheap to copy, which is how the parser looks ahead.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token Next();

private:
    char At(std::size_t ahead = 0) const;
    bool AtEnd() const { return offset_ >= text_.size(); }
    bool LooksAt(std::string_view text) const { return text_.substr(offset_).starts_with(text); }
    SourcePos Position() const;
    void Advance(std::size_t count = 1);
    std::string_view TakeWhile(bool (*belongs)(char));

    void SkipBlanksAndComments();
    void SkipComment(std::string_view opening, std::string_view closing);
    void ReadWord(Token& token);
    void ReadNumber(Token& token);
    std::int64_t ReadInteger();
    void ReadString(Token& token);
    void ReadQuoted(std::string& bytes);
    void ReadSymbol(Token& token);

    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t lineStart_ = 0;
    int row_ = 1;
};

} // namespace qx5::script
