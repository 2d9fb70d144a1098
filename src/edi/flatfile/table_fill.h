#pragma once

#include "edi/flatfile/flat_file.h"

namespace qx5 {

/// Inserts or updates rows of the tables that "$DBASE$\dbdef.dat" lists, from the fields that carry their description
/// names. A table whose key the definition does not supply is left alone.
void FillTables(TFlatfileFrame& root);

} // namespace qx5
