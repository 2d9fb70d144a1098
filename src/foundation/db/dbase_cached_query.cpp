/*
 * Turns field names into index requests on the shared table master and remembers the window chosen
 * for each field. `NeedsQuery` has to come first, since the other two calls look that window up
 * and throw without it.
 */
#include "foundation/db/dbase_cached_query.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {

void TDBaseCachedQuery::NeedsQuery(std::string_view fieldName, std::size_t window) {
    const TDBField& field = Field(fieldName);
    if (field.Definition().type == FieldType::Memo)
        throw EDataBaseError(Format(TrCommon("Memo field \"%s\" cannot be indexed."), fieldName));
    // A window of 20 on a field of width 8 becomes 8, so both requests share one index.
    window = std::min<std::size_t>(window, field.Definition().width);
    HeadMaster().NeedsQuery(field.GetIndex(), window);
    windows_[field.GetIndex()] = window;
}

std::vector<AnsiString> TDBaseCachedQuery::DBToStringList(std::string_view fieldName) {
    const TDBField& field = Field(fieldName);
    return HeadMaster().QueryValues(field.GetIndex(), WindowOf(field));
}

void TDBaseCachedQuery::SetQValue(std::string_view fieldName, AnsiView value) {
    const TDBField& field = Field(fieldName);
    const RecordSearch::Hint hint{field.GetIndex(), WindowOf(field), AnsiString(value)};
    // The test checks by itself what the hint promises, so a plain scan finds the same records. It
    // copies the hint because the walk outlives this call.
    const auto test = [hint](const RecordSearch::FieldReader& read) {
        return TCachedQueryMaster::KeyOf(read(hint.field).StoredText(), hint.window) == hint.text;
    };
    SetWalk({test, {hint}});
}

std::size_t TDBaseCachedQuery::WindowOf(const TDBField& field) const {
    const auto window = windows_.find(field.GetIndex());
    if (window == windows_.end())
        throw EDataBaseError(Format(TrCommon("Field \"%s\" has no index."), field.GetName()));
    return window->second;
}

} // namespace qx5
