/*
 * Turns the text of a statement into a Statement by recursive descent, with one token of
 * lookahead. Advance cuts the next token off the rest of the text; Is looks at it, Accept takes it
 * if it matches, and Expect throws if it does not. Whole picks the kind of statement by its first
 * word and refuses anything left over after an optional semicolon. Literals stay text, numbers
 * included, because the types of the columns are not known here.
 */
#include "foundation/db/sql_statement.h"

#include "foundation/db/db_error.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::sql {
namespace {

// Bounds the recursion between Term and Alternatives: 32 nested parentheses pass, the 33rd throws.
// This also limits the depth of the tree, and so the recursion of code that walks it.
constexpr int kMaxNesting = 32;

// Two-character symbols come first, so that the longest one matches.
constexpr AnsiView kSymbols[] = {"<>", "<=", ">=", "=", "<", ">", "(", ")", ",", "*", ";"};

constexpr std::pair<AnsiView, Relation> kRelations[] = {
    {"=", Relation::Equal},        {"<>", Relation::NotEqual}, {"<", Relation::Less},
    {"<=", Relation::LessOrEqual}, {">", Relation::Greater},   {">=", Relation::GreaterOrEqual},
};

struct Token {
    enum class Kind { End, Word, Quoted, Symbol };

    Kind kind = Kind::End;
    AnsiString text;
};

bool IsSpace(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as spaces, cutting words at accented letters.
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool EndsWord(char c) {
    return IsSpace(c) || IsQuote(c) || std::ranges::any_of(kSymbols, [c](AnsiView symbol) { return symbol[0] == c; });
}

bool IsParameterName(AnsiView text) {
    const auto isNameCharacter = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    return text.size() > 1 && text[0] == ':' && std::ranges::all_of(text.substr(1), isNameCharacter);
}

bool IsNumber(AnsiView text) {
    return text.find_first_not_of("+-.0123456789") == AnsiView::npos;
}

class Parser {
public:
    explicit Parser(AnsiView text) : rest_(text) { Advance(); }

    Statement Whole() {
        Statement statement;
        if (Accept("SELECT"))
            statement = Select();
        else if (Accept("UPDATE"))
            statement = Update();
        else if (Accept("INSERT"))
            statement = Insert();
        else
            Fail("SELECT, UPDATE, INSERT");
        Accept(";");
        if (token_.kind != Token::Kind::End)
            Fail(TrCommon("the end"));
        return statement;
    }

private:
    Statement Select() {
        Statement statement{.kind = Statement::Kind::Select};
        if (!Accept("*"))
            statement.columns = Names();
        Expect("FROM");
        statement.table = Name();
        statement.where = Where();
        return statement;
    }

    Statement Update() {
        Statement statement{.kind = Statement::Kind::Update, .table = Name()};
        Expect("SET");
        // An empty list is what generated statements hold for a table that has nothing but keys.
        if (!Is("WHERE")) {
            do {
                // Column and value are added in pairs, so both lists end up with the same length.
                statement.columns.push_back(Name());
                Expect("=");
                statement.values.push_back(Value());
            } while (Accept(","));
        }
        statement.where = Where();
        return statement;
    }

    Statement Insert() {
        Expect("INTO");
        Statement statement{.kind = Statement::Kind::Insert, .table = Name()};
        if (Accept("(")) {
            statement.columns = Names();
            Expect(")");
        }
        Expect("VALUES");
        Expect("(");
        do {
            // A comma or closing parenthesis where a value should stand makes a gap: "(1,,3)"
            // gives three operands with the second empty, and "()" gives a single empty one. A
            // quoted comma is still a text, as Is passes over quoted tokens.
            statement.values.push_back(Is(",") || Is(")") ? Operand() : Value());
        } while (Accept(","));
        Expect(")");
        return statement;
    }

    Condition Where() { return Accept("WHERE") ? Alternatives(0) : Condition(); }

    Condition Alternatives(int depth) {
        if (depth > kMaxNesting)
            throw ESQLError(TrCommon("SQL statement is nested too deeply."));
        Condition any{.kind = Condition::Kind::Any};
        do {
            // The two loops make AND bind tighter than OR: "a = 1 OR b = 2 AND c = 3" becomes Any
            // of All(a = 1) and All(b = 2, c = 3). Even a lone comparison gets both wrappers.
            Condition all;
            do {
                all.parts.push_back(Term(depth));
            } while (Accept("AND"));
            any.parts.push_back(std::move(all));
        } while (Accept("OR"));
        return any;
    }

    Condition Term(int depth) {
        if (Accept("(")) {
            Condition inner = Alternatives(depth + 1);
            Expect(")");
            return inner;
        }
        std::string column = Name();
        for (const auto& [symbol, relation] : kRelations) {
            if (Accept(symbol))
                return {Condition::Kind::Comparison, {}, std::move(column), relation, Value()};
        }
        Fail(TrCommon("a comparison"));
    }

    Operand Value() {
        if (IsText() && IsParameterName(token_.text)) {
            Advance();
            // Places are counted as the values are read, from left to right. The name is dropped,
            // so ":x" used twice takes two places, 0 and 1.
            return Parameter{parameterCount_++};
        }
        if (token_.kind == Token::Kind::Quoted || (token_.kind == Token::Kind::Word && IsNumber(token_.text)))
            return Take();
        Fail(TrCommon("a value"));
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        do {
            names.push_back(Name());
        } while (Accept(","));
        return names;
    }

    std::string Name() {
        if (!IsText())
            Fail(TrCommon("a name"));
        return ToUtf8(Take());
    }

    bool IsText() const { return token_.kind == Token::Kind::Word || token_.kind == Token::Kind::Quoted; }

    // A quoted token never matches, so quotes allow a table or column to bear the name of a
    // keyword, as in SET "where" = 1.
    bool Is(AnsiView word) const { return token_.kind != Token::Kind::Quoted && SameText(token_.text, word); }

    bool Accept(AnsiView word) {
        if (!Is(word))
            return false;
        Advance();
        return true;
    }

    void Expect(AnsiView word) {
        if (!Accept(word))
            Fail(Format("\"%s\"", word));
    }

    [[noreturn]] void Fail(const std::string& expected) const {
        throw ESQLError(Format(TrCommon("Error in SQL statement: expected %s, found \"%s\"."), expected, token_.text));
    }

    AnsiString Take() {
        // The text has to be moved out first, since Advance overwrites token_.
        AnsiString text = std::move(token_.text);
        Advance();
        return text;
    }

    void Advance() {
        while (!rest_.empty() && IsSpace(rest_.front()))
            rest_.remove_prefix(1);
        if (rest_.empty()) {
            // The end token has an empty text, which matches no word, and further calls stay at
            // the end.
            token_ = {};
        } else if (IsQuote(rest_.front())) {
            token_ = {Token::Kind::Quoted, CutQuoted()};
        } else if (EndsWord(rest_.front())) {
            // The search cannot fail: each character that begins a symbol is also a symbol by
            // itself, so "<" is found where "<>" and "<=" are not.
            const auto symbol = std::ranges::find_if(kSymbols, [&](AnsiView s) { return rest_.starts_with(s); });
            token_ = {Token::Kind::Symbol, Cut(symbol->size())};
        } else {
            token_ = {Token::Kind::Word, Cut(std::ranges::find_if(rest_, EndsWord) - rest_.begin())};
        }
    }

    AnsiString Cut(std::size_t count) {
        AnsiString text(rest_.substr(0, count));
        rest_.remove_prefix(count);
        return text;
    }

    /// A doubled quote stands for itself.
    AnsiString CutQuoted() {
        const char quote = rest_.front();
        AnsiString text;
        for (;;) {
            // Drops the opening quote in the first round and the second of a doubled pair in later
            // ones. 'it''s' is put together from "it", a quote and "s". Only the kind of quote
            // that opened the text can end it.
            rest_.remove_prefix(1);
            const std::size_t end = rest_.find(quote);
            if (end == AnsiView::npos)
                throw ESQLError(TrCommon("SQL statement has a text without its closing quote."));
            text += Cut(end);
            rest_.remove_prefix(1);
            if (!rest_.starts_with(quote))
                return text;
            text += quote;
        }
    }

    // A view of the caller's text, which must outlive the parser. Tokens copy what they cut, so
    // the finished statement does not depend on it.
    AnsiView rest_;
    Token token_;
    std::size_t parameterCount_ = 0;
};

} // namespace

Statement Parse(AnsiView text) {
    return Parser(text).Whole();
}

} // namespace qx5::sql
