#pragma once

#include "platform/ansi_string.h"

namespace qx5 {

// Values of EDIFACT messages in the operator's words and formats.

/// A date or time (2380) in the format that a code of list 2379 names; for another code the value in quotes.
AnsiString EvalDTM(AnsiView value, AnsiView formatCode);

/// The date (0017) and time (0019) at which an interchange was prepared, or what is wrong with them.
AnsiString PreparationText(AnsiView date, AnsiView time);

/// A mode of transport (8067), whose codes are not part of the directories but of UN/ECE Recommendation 19.
AnsiString TransportModeText(AnsiView code);

} // namespace qx5
