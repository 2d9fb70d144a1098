#pragma once

#include "edi/model/data_model.h"

namespace qx5 {

// Field values as the generic XML form has them: numbers with a point, dates after ISO 8601, times of day in UTC.

/// The text of a field that has a value.
std::string GetXmlValue(IDataModel& model, Node* field);

/// Sets a field from its element's text. Throws `EConvertError` for a text that is not of the field's type.
void SetXmlValue(IDataModel& model, Node* field, std::string_view text);

} // namespace qx5
