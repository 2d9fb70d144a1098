#include "script/compiler/lexer.h"

#include "foundation/text.h"
#include "script/declarations.h"

#include <algorithm>
#include <charconv>

namespace qx5::script {
namespace {

// Directives (`out`, `on`, `forward`, `registry`) are not reserved. Sorted.
constexpr std::string_view kKeywords[] = {
    "AND", "ARRAY",  "AS",      "BEGIN",  "CASE",      "CLASS",   "CONST", "DIV",    "DO",     "DOWNTO", "ELSE",
    "END", "EXCEPT", "FINALLY", "FOR",    "FUNCTION",  "GOTO",    "IF",    "IN",     "IS",     "MOD",    "NIL",
    "NOT", "OF",     "OR",      "PACKED", "PROCEDURE", "PROGRAM", "RAISE", "RECORD", "REPEAT", "SET",    "SHL",
    "SHR", "THEN",   "TO",      "TRY",    "TYPE",      "UNTIL",   "USES",  "VAR",    "WHILE",  "WITH",   "XOR"};
static_assert(std::ranges::is_sorted(kKeywords));

constexpr std::string_view kSymbols[] = {":=", "<=", ">=", "<>", "..", "+", "-", "*", "/", "=",
                                         "<",  ">",  "(",  ")",  "[",  "]", ".", ",", ";", ":"};

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

Token Lexer::Next() {
    SkipBlanksAndComments();
    Token token;
    token.position = Position();
    if (AtEnd())
        return token;

    const char first = At();
    if (IsLetter(first)) {
        ReadWord(token);
    } else if (IsDigit(first) || first == '$') {
        ReadNumber(token);
    } else if (first == '\'' || first == '#') {
        ReadString(token);
    } else {
        ReadSymbol(token);
    }
    return token;
}

char Lexer::At(std::size_t ahead) const {
    return offset_ + ahead < text_.size() ? text_[offset_ + ahead] : '\0';
}

SourcePos Lexer::Position() const {
    return {row_, static_cast<int>(offset_ - lineStart_) + 1, static_cast<int>(offset_)};
}

void Lexer::Advance(std::size_t count) {
    for (; count > 0; --count) {
        const bool endsLine = At() == '\n' || (At() == '\r' && At(1) != '\n');
        ++offset_;
        if (endsLine) {
            ++row_;
            lineStart_ = offset_;
        }
    }
}

std::string_view Lexer::TakeWhile(bool (*belongs)(char)) {
    const std::size_t start = offset_;
    while (!AtEnd() && belongs(At()))
        Advance();
    return text_.substr(start, offset_ - start);
}

void Lexer::SkipBlanksAndComments() {
    for (;;) {
        TakeWhile([](char c) { return static_cast<unsigned char>(c) <= ' '; });
        if (LooksAt("{")) {
            SkipComment("{", "}");
        } else if (LooksAt("(*")) {
            SkipComment("(*", "*)");
        } else if (LooksAt("//")) {
            TakeWhile([](char c) { return !IsLineEnd(c); });
        } else {
            return;
        }
    }
}

void Lexer::SkipComment(std::string_view opening, std::string_view closing) {
    const std::size_t end = text_.find(closing, offset_ + opening.size());
    if (end == std::string_view::npos)
        throw CompileError(Position(), "Unterminated comment");
    Advance(end + closing.size() - offset_);
}

void Lexer::ReadWord(Token& token) {
    token.spelling = TakeWhile([](char c) { return IsLetter(c) || IsDigit(c); });
    token.key = KeyOf(token.spelling);
    const bool reserved = std::ranges::binary_search(kKeywords, std::string_view(token.key));
    token.kind = reserved ? Token::Kind::Keyword : Token::Kind::Name;
}

void Lexer::ReadNumber(Token& token) {
    Lexer ahead = *this;
    ahead.TakeWhile(IsDigit);
    const bool fraction = ahead.At() == '.' && IsDigit(ahead.At(1));
    const bool exponent =
        (ahead.At() == 'e' || ahead.At() == 'E') &&
        (IsDigit(ahead.At(1)) || ((ahead.At(1) == '+' || ahead.At(1) == '-') && IsDigit(ahead.At(2))));
    if (!fraction && !exponent) {
        token.kind = Token::Kind::Integer;
        token.integer = ReadInteger();
        return;
    }

    token.kind = Token::Kind::Real;
    const char* start = text_.data() + offset_;
    const auto [end, error] = std::from_chars(start, text_.data() + text_.size(), token.real);
    if (error != std::errc())
        throw CompileError(token.position, "Invalid number");
    Advance(static_cast<std::size_t>(end - start));
}

std::int64_t Lexer::ReadInteger() {
    const SourcePos start = Position();
    const bool hex = At() == '$';
    if (hex)
        Advance();
    const std::string_view digits = TakeWhile(hex ? IsHexDigit : IsDigit);
    std::uint64_t number = 0;
    const auto error = std::from_chars(digits.data(), digits.data() + digits.size(), number, hex ? 16 : 10).ec;
    if (error != std::errc() || (!hex && number > INT64_MAX))
        throw CompileError(start, "Invalid number");
    return static_cast<std::int64_t>(number);
}

void Lexer::ReadString(Token& token) {
    token.kind = Token::Kind::String;
    for (;;) {
        if (At() == '\'') {
            ReadQuoted(token.spelling);
        } else if (At() == '#') {
            const SourcePos start = Position();
            Advance();
            const std::int64_t code = ReadInteger();
            if (code < 0 || code > 255)
                throw CompileError(start, "Invalid character code");
            token.spelling += static_cast<char>(code);
        } else {
            return;
        }
    }
}

void Lexer::ReadQuoted(std::string& bytes) {
    const SourcePos start = Position();
    for (;;) {
        Advance();
        bytes += TakeWhile([](char c) { return c != '\'' && !IsLineEnd(c); });
        if (At() != '\'')
            throw CompileError(start, "Unterminated string");
        Advance();
        if (At() != '\'')
            return;
        bytes += '\'';
    }
}

void Lexer::ReadSymbol(Token& token) {
    const auto* symbol = std::ranges::find_if(kSymbols, [this](std::string_view text) { return LooksAt(text); });
    if (symbol == std::end(kSymbols))
        throw CompileError(token.position, "Illegal character");
    token.kind = Token::Kind::Symbol;
    token.key = *symbol;
    Advance(symbol->size());
}

} // namespace qx5::script
