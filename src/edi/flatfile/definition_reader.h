#pragma once

#include "edi/flatfile/flat_file.h"
#include "edi/model/occurrence_model.h"
#include "edi/model/value_reader.h"

namespace qx5 {

/// Reads the definition text that `block` stands at, and that of its parent if it is a subset. The nodes are made in
/// `model`. Faults are logged; those that end the reading are thrown too.
TFlatFile ReadFlatFileDefinition(ValueReader& block, OccurrenceModel& model);

} // namespace qx5
