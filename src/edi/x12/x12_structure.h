#pragma once

#include "edi/model/value_writer.h"
#include "edi/x12/x12_model.h"

// The X12 block of a structure file: a list with one text for each node, which names its parent by path.

namespace qx5 {

/// Adds the block's nodes to the model. An entry whose parent does not exist is logged and dropped.
void ReadX12Structure(ValueReader& block, TDataModel_ASCX12& model);
void WriteX12Structure(const TX12Object& message, ValueWriter& block);

} // namespace qx5
