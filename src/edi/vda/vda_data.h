#pragma once

#include "edi/vda/vda_set.h"

// Moves the records of a message between a stream and the sets of a structure.

namespace qx5 {

/// Replaces the data below `root`; all cursors then stand on the first record. False, with an error in the log, at a
/// record that the structure has no place for, and when a mandatory closing record is missing.
bool ReadVdaData(Stream& stream, TVDASet& root);
void WriteVdaData(Sink& sink, TVDASet& root, bool withCrLf);

} // namespace qx5
