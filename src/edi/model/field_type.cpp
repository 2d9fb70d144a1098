/*
 * Decides which field types may be assigned to each other, by the destination's type.
 */
#include "edi/model/field_type.h"

namespace qx5 {

using enum TFieldType;

bool IsDateOrTime(TFieldType type) {
    return type == ftDateTime || type == ftDate || type == ftTime;
}

bool CompatibleFieldTypes(TFieldType destType, TFieldType srcType) {
    switch (destType) {
    case ftString:
    case ftConstant: return true;
    case ftFloat:
    // One-way: a float takes an integer, but an integer field takes just integers.
    case ftFixed: return srcType == ftInteger || srcType == ftFloat || srcType == ftFixed;
    case ftDateTime: return IsDateOrTime(srcType);
    default: return destType == srcType;
    }
}

} // namespace qx5
