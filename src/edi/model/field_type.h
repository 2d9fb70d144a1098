#pragma once

#include "platform/ansi_string.h"

#include <cstdint>

namespace qx5 {

/// What a field holds. The numbers are stored in structure files.
enum class TFieldType : std::uint8_t {
    ftString,
    ftInteger,
    ftFloat,
    ftFixed,
    ftDateTime,
    ftDate,
    ftTime,
    ftConstant,
    ftBoolean
};

/// A field's type, with the one detail that belongs to that type.
struct TFieldTypeInfo {
    TFieldType fieldType = TFieldType::ftString;
    int digits = 0;      ///< decimals of `ftFloat` and `ftFixed`
    std::string frmtStr; ///< format of a date or time, in the letters of `DateTimeToStrFmt`
    AnsiString constStr; ///< value of `ftConstant`

    bool operator==(const TFieldTypeInfo&) const = default;
};

/// A field's character class; `fdcNone` is for nodes that are no fields.
enum class TFieldDataChars { fdcNone = -1, fdcAlphaNum, fdcNum };

/// True for `ftDateTime`, `ftDate` and `ftTime`.
bool IsDateOrTime(TFieldType type);

/// Whether a value of type `srcType` may be assigned to a field of type `destType`.
bool CompatibleFieldTypes(TFieldType destType, TFieldType srcType);

} // namespace qx5
