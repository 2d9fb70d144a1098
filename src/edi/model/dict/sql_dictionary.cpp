#include "edi/model/dict/sql_dictionary.h"

#include "common/folders/dir_manager.h"
#include "foundation/db/sql_data_base.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr AnsiView kValueMark = ":V";

/// The length of what a statement starts with: a quoted text, a token "@...;", the value's mark, or one character.
std::size_t PieceLength(AnsiView statement) {
    const char first = statement.front();
    if (first != '\'' && first != '"' && first != '@')
        return statement.starts_with(kValueMark) ? kValueMark.size() : 1;
    const std::size_t end = statement.find(first == '@' ? ';' : first, 1);
    return end == AnsiView::npos ? 1 : end + 1;
}

/// Hands the statement to `query` with a parameter in the place of every piece that holds text of the message.
void Prepare(TSQLDataBase& query, AnsiView statement, AnsiView value, const FieldTextSource& fieldText) {
    AnsiString text;
    std::size_t parameterCount = 0;
    while (!statement.empty()) {
        const AnsiView piece = statement.substr(0, PieceLength(statement));
        statement.remove_prefix(piece.size());
        const bool isQuoted = piece.size() > 1 && (piece.front() == '\'' || piece.front() == '"');
        const AnsiView inner = isQuoted ? piece.substr(1, piece.size() - 2) : piece;
        const std::size_t mark = inner.find(kValueMark);
        if (mark == AnsiView::npos && !(fieldText && inner.find("@F") != AnsiView::npos)) {
            text += ExpandFieldTokens(piece, fieldText);
            continue;
        }
        AnsiString bound = ExpandFieldTokens(inner.substr(0, mark), fieldText);
        if (mark != AnsiView::npos)
            bound.append(value).append(ExpandFieldTokens(inner.substr(mark + kValueMark.size()), fieldText));
        query.SetParam(parameterCount++, std::move(bound));
        text += " :P ";
    }
    query.SetSQL(text);
}

} // namespace

TDictSQL::TDictSQL(AnsiView folder) : initParams_(folder), folder_(DirMan().Locate(ToUtf8(folder))) {}

AnsiString TDictSQL::LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText) {
    TSQLDataBase query(folder_);
    Prepare(query, parameters, value, fieldText);
    try {
        query.Open();
    } catch (const Exception&) {
        // A table that nobody has made yet, or a statement that does not fit it: the look-up finds nothing, and the
        // caller decides what that means, as for any code list.
        throw EDictionary(TDictionaryError::deNoLookupTable, parameters);
    }
    if (!query.GetFirst())
        throw EDictionary(TDictionaryError::deKeyDoesntExist, value);
    return RowText(query);
}

bool TDictSQL::IsSameDict(AnsiView initParams) {
    return DirMan().Locate(ToUtf8(initParams)) == folder_;
}

AnsiString TDictSQL::RowText(const TSQLDataBase& row) const {
    return row.GetFields(0).GetAsString();
}

AnsiString TDictSQLnFields::LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText) {
    return TDictSQL::LookUp(Trim(value), parameters, fieldText);
}

AnsiString TDictSQLnFields::RowText(const TSQLDataBase& row) const {
    std::vector<AnsiString> fields;
    for (std::size_t i = 0; i < row.GetFieldCount(); ++i)
        fields.push_back('"' + ReplaceAll(row.GetFields(i).GetAsString(), "\"", "\"\"") + '"');
    return JoinStrings(fields, ",");
}

} // namespace qx5
