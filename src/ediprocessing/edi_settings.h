#pragma once

#include "common/settings/setting.h"

namespace qx5 {

inline constexpr Setting<bool> kEdiActionLog{"EDI|General|ActionLog", false};
inline constexpr Setting<bool> kEdiAlwaysSplitMsgs{"EDI|General|AlwaysSplitMsgs", false};
/// The import timer for outgoing files runs.
inline constexpr Setting<bool> kEdiAutoConv{"EDI|VDA|AutoConv", true};
/// Seconds between import-timer ticks, and between timed checks of the queue.
inline constexpr Setting<int> kEdiImportTimerIntervall{"EDI|VDA|ImportTimerIntervall", 10};
inline constexpr Setting<bool> kEdiEdifactUNA{"EDI|VDA|EdifactUNA", true};
inline constexpr Setting<bool> kEdiPrinterFallback{"EDI|VDA|PrinterFallback", false};
inline constexpr Setting<bool> kEdiDeleteMsgs{"EDI|VDA|DeleteMsgs", true};
inline constexpr Setting<int> kEdiDeleteAfter{"EDI|VDA|DeleteAfter", 14};
/// MiB.
inline constexpr Setting<int> kEdiMaxDBSize{"EDI|VDA|MaxDBSize", 1024};
inline constexpr Setting<int> kEdiMaxEntries{"EDI|VDA|MaxEntries", 10000};

} // namespace qx5
