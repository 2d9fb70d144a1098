/*
 * Cuts a value to its field's limit and logs the cut; the result is a view into the caller's text,
 * which must outlive it.
 */
#include "edi/model/field_length.h"

#include "common/oplog/sys_watch.h"

#include <utility>

namespace qx5 {

AnsiView CutToFieldLength(AnsiView value, int maxLength, AnsiView fieldName) {
    // A negative limit also means none.
    if (maxLength <= 0 || std::cmp_less_equal(value.size(), maxLength))
        return value;
    const AnsiView cut = value.substr(0, static_cast<std::size_t>(maxLength));
    SysWatch().Warning(
        Format(TrEdi("Length of value \"%s\" exceeds maximum field length of field \"%s\". Value truncated to \"%s\"."),
               value, fieldName, cut));
    return cut;
}

} // namespace qx5
