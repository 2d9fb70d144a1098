/*
 * Carries field values between data models and script variants. Reading follows the type that the
 * caller passes, while storing follows the type of the field itself, so a copy can read a source
 * field directly in the type of its target.
 */
#include "edi/convert/field_values.h"

#include "script/variant.h"

namespace qx5 {

using script::Value;

Value ReadAsTypeOf(IDataModel& model, Node* field, TFieldType type) {
    // Dates and times travel as a serial number, and the kind marks it as a date for the later
    // conversions.
    if (IsDateOrTime(type))
        return Value::Real(model.GetFieldDataAsDateTime(field).ToSerial(), Value::Kind::DateTime);
    switch (type) {
    case TFieldType::ftInteger: return Value::Integer(model.GetFieldDataAsInt(field));
    case TFieldType::ftFloat: return Value::Real(model.GetFieldDataAsFlt(field));
    case TFieldType::ftFixed: return Value::Real(model.GetFieldDataAsFxd(field), Value::Kind::Currency);
    default: return Value::String(model.GetFieldDataAsStr(field));
    }
}

Value FieldToVariant(IDataModel& model, Node* field) {
    return ReadAsTypeOf(model, field, model.GetFieldTypeInfo(field).fieldType);
}

void StoreVariant(IDataModel& model, Node* field, const Value& variant) {
    const TFieldType type = model.GetFieldTypeInfo(field).fieldType;
    // The variant's own kind plays no part here: the field's type picks the conversion, which may
    // throw.
    if (IsDateOrTime(type))
        model.SetFieldDataFromDateTime(field, DateTime::FromSerial(script::VariantToDate(variant)));
    else if (type == TFieldType::ftInteger)
        model.SetFieldDataFromInt(field, script::VariantToInt(variant));
    else if (type == TFieldType::ftFloat || type == TFieldType::ftFixed)
        model.SetFieldDataFromFlt(field, script::VariantToReal(variant));
    else
        model.SetFieldData(field, script::VariantToString(variant));
}

void StoreVariantAsText(IDataModel& model, Node* field, const Value& variant) {
    const Value::Kind kind = variant.GetKind();
    const bool isReal = kind == Value::Kind::Real || kind == Value::Kind::Currency || kind == Value::Kind::DateTime;
    // A real number for an integer field goes in as text, so 2.5 does not pass through
    // `VariantToInt`. A string stays text even for a numeric field.
    if (isReal && model.GetFieldTypeInfo(field).fieldType != TFieldType::ftInteger)
        StoreVariant(model, field, variant);
    else
        model.SetFieldData(field, script::VariantToString(variant));
}

} // namespace qx5
