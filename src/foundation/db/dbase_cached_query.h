#pragma once

#include "foundation/db/data_base.h"

#include <map>

namespace qx5 {

/// A cursor that asks for indexes on its table, and walks the records listed under one value.
class TDBaseCachedQuery : public TDataBase {
public:
    using TDataBase::TDataBase;

    /// Keeps an index over the first `window` characters of a field as it is stored: a date and time as
    /// "YYYYMMDDhhmmss". Searches of every cursor on the table use the index of a character field.
    void NeedsQuery(std::string_view fieldName, std::size_t window);

    /// The distinct values of a field's index, ascending. Blank fields are listed under the empty text.
    std::vector<AnsiString> DBToStringList(std::string_view fieldName);

    /// Restricts `GetFirstSet` and `GetNextSet` to the records that a field's index lists under `value`.
    void SetQValue(std::string_view fieldName, AnsiView value);

private:
    std::size_t WindowOf(const TDBField& field) const;

    std::map<std::size_t, std::size_t> windows_; ///< by the index of the field
};

} // namespace qx5
