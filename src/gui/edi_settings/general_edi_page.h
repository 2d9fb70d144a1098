#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The page of the automatic EDI processing as a whole: in- and outbox clean-up, the action log, the import timer,
/// UNA segments, the printer fallback, splitting of received files and the archive's limits.
std::unique_ptr<OptionPage> CreateGeneralEdiPage();

} // namespace qx5
