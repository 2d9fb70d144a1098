#pragma once

#include "edi/flatfile/flat_file.h"
#include "edi/model/value_writer.h"

namespace qx5 {

/// Writes the whole definition text. Objects without a unique ID get one.
void WriteFlatFileDefinition(TFlatFile& file, ValueWriter& block);
/// Writes only the status and mapping rule of each object, as a subset of the structure file `parent` in "$MSGS$".
void WriteFlatFileSubset(TFlatFile& file, AnsiView parent, ValueWriter& block);

} // namespace qx5
