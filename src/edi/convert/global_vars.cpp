/*
 * Turns declaration text into typed variables in one scan from left to right, and writes the
 * persisted ones back. The parser's methods share the position, the last delimiter and the result:
 * each part taken moves the position on, and the delimiter decides whether a value follows. A
 * declaration with a wrong name, type or value ends the scan and is left out, while the earlier
 * ones are kept. Stored values are loaded during the scan.
 */
#include "edi/convert/global_vars.h"

#include "edi/convert/persisted_variables.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

using script::Builtin;
using script::Value;

constexpr std::string_view kReservedNames[] = {"INTEGER",     "BOOLEAN",   "STRING",        "FLOAT",
                                               "SOURCE",      "DEST",      "INPUT",         "OUTPUT",
                                               "CHECKRESULT", "CALLCOUNT", "OUTPUTFILENAME"};

bool IsName(std::string_view name) {
    const auto fits = [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_'; };
    return !name.empty() && name.size() <= 255 && !IsDigit(name.front()) && std::ranges::all_of(name, fits);
}

const script::Type* TypeNamed(std::string_view name) {
    if (name == "INTEGER")
        return &Builtin().integer;
    if (name == "BOOLEAN")
        return &Builtin().boolean;
    if (name == "STRING")
        return &Builtin().string;
    return name == "FLOAT" ? &Builtin().real : nullptr;
}

std::optional<Value> ParseValue(const AnsiString& text, const script::Type& type) {
    if (&type == &Builtin().integer) {
        if (const std::optional<int> number = TryStrToInt(text))
            return Value::Integer(*number);
    } else if (&type == &Builtin().real) {
        if (const std::optional<double> number = TryStrToFloat(text, kEnglishFormats))
            return Value::Real(*number);
    } else if (&type == &Builtin().boolean) {
        if (SameText(text, "TRUE") || SameText(text, "FALSE"))
            return Value::Boolean(SameText(text, "TRUE"));
    } else if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        // The length test keeps out a lone quote, which is both front and back and would make the
        // size wrap below zero.
        return Value::String(text.substr(1, text.size() - 2));
    }
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(AnsiView text) : text_(text) {}

    ParsedGlobalVars Run() {
        while (text_.find(':', next_) != AnsiView::npos && ParseDeclaration()) {
        }
        return std::move(result_);
    }

private:
    /// The trimmed text up to the next of the delimiters, which is passed over.
    AnsiString TakeUpTo(AnsiView delimiters) {
        // After a part that ran to the end of the text, next_ is one past it and substr would
        // throw, hence the clamp. In "N: INTEGER = 5;" the parts start at 0, 2 and 12 and end at
        // 1, 11 and 14.
        start_ = std::min(next_, text_.size());
        const std::size_t end = std::min(text_.find_first_of(delimiters, start_), text_.size());
        delimiter_ = end < text_.size() ? text_[end] : '\0';
        next_ = end + 1;
        return Trim(text_.substr(start_, end - start_));
    }

    std::string TakeWord(AnsiView delimiters) { return UpperCase(AsBytes(TakeUpTo(delimiters))); }

    bool Fail(GlobalVarError error) {
        result_.errorCode = error;
        // The position is that of the part as taken, with its leading blanks: in "N: FOO;" the
        // type part starts at offset 2, so the error is at 3.
        result_.errorPos = start_ + 1;
        return false;
    }

    bool ParseDeclaration() {
        TScriptGlobalVar variable{.name = TakeWord(":")};
        if (!IsName(variable.name))
            return Fail(GlobalVarError::syntaxError);
        if (std::ranges::count(result_.variables, variable.name, &TScriptGlobalVar::name) > 0)
            return Fail(GlobalVarError::redeclaration);
        if (std::ranges::count(kReservedNames, variable.name) > 0)
            return Fail(GlobalVarError::reservedIdentifier);

        variable.type = TypeNamed(TakeWord("=;"));
        if (!variable.type)
            return Fail(GlobalVarError::typenameExpected);
        if (delimiter_ == '=') {
            const AnsiString text = TakeUpTo(";");
            const std::optional<Value> value = ParseValue(text, *variable.type);
            // The quotes are still part of the text here, so '' is a valid empty string and not a
            // missing value.
            if (!value)
                return Fail(text.empty() ? GlobalVarError::missingInitValue : GlobalVarError::typeMismatch);
            variable.value = *value;
        }
        // An unknown directive does not stop the variable from being added, and a later error
        // overwrites its code and position.
        ParseDirective(variable);
        result_.variables.push_back(std::move(variable));
        return true;
    }

    void ParseDirective(TScriptGlobalVar& variable) {
        // Looks ahead without taking anything. If a colon comes before the next semicolon, the
        // text is already the next declaration: after "A: INTEGER;" the text "REGISTRY;" is a
        // directive, but "B: STRING;" is not.
        const std::size_t end = text_.find_first_of(":;", next_);
        if (end == AnsiView::npos || text_[end] == ':')
            return;
        variable.reg = TakeWord(";") == "REGISTRY";
        if (variable.reg)
            variable.value = LoadPersistedValue(variable.name, *variable.type, variable.value);
        else
            Fail(GlobalVarError::unknownDirective);
    }

    AnsiView text_;
    std::size_t start_ = 0; ///< of the part taken last
    std::size_t next_ = 0;
    char delimiter_ = '\0';
    ParsedGlobalVars result_;
};

} // namespace

ParsedGlobalVars ParseGlobalVars(AnsiView declarations) {
    return Parser(declarations).Run();
}

void SaveGlobalVarsToRegistry(const std::vector<TScriptGlobalVar>& variables) {
    std::vector<PersistedValue> values;
    for (const TScriptGlobalVar& variable : variables) {
        if (variable.reg)
            values.push_back({variable.name, variable.type, variable.value});
    }
    SavePersistedValues(values);
}

} // namespace qx5
