#pragma once

#include "edi/model/envelope_findings.h"

namespace qx5 {

/// Compares the counts and control numbers of every SE, GE and IEA with the ST, GS and ISA they close (X12.5, X12.6),
/// and refuses an interchange whose ISA16 cannot be told from its terminator. Findings name their row and column.
EnvelopeFindings CheckX12Envelope(Stream& stream);

} // namespace qx5
