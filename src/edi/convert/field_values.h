#pragma once

#include "edi/model/data_model.h"
#include "script/value.h"

// Field values as the variants that scripts work with.

namespace qx5 {

/// An integer, a real number, an amount, a date or an untrimmed text, as the field's type says.
script::Value FieldToVariant(IDataModel& model, Node* field);

/// Converts the variant to the field's type and stores it. Throws when it does not convert.
void StoreVariant(IDataModel& model, Node* field, const script::Value& variant);

/// Stores the variant's text, unless it is a real number or date for a field of such a type.
void StoreVariantAsText(IDataModel& model, Node* field, const script::Value& variant);

/// Reads the source field as the type of the target field.
script::Value ReadAsTypeOf(IDataModel& model, Node* field, TFieldType type);

} // namespace qx5
