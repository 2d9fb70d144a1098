#pragma once

#include "edi/model/basic_data_model.h"
#include "edi/model/value_writer.h"
#include "edi/vda/vda_set.h"

// The block of a structure file that holds the sets and fields of a VDA message.

namespace qx5 {

/// Reads a set with all that is below it into nodes of the model.
TVDASet& ReadBinSet(ValueReader& reader, BasicDataModel& model, bool asSubType);
void WriteBinSet(ValueWriter& writer, const TVDASet& set);

} // namespace qx5
