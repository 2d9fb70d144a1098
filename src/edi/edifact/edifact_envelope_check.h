#pragma once

#include "edi/model/envelope_findings.h"

namespace qx5 {

/// Compares the control counts and references of every UNT, UNE and UNZ with the UNH, UNG and UNB they close, and
/// knows the syntax identifiers and versions of ISO 9735. Each finding names its row and column in the data.
EnvelopeFindings CheckEdifactEnvelope(Stream& stream);

} // namespace qx5
