#pragma once

#include "automation/auto_rules.h"

namespace qx5 {

/// Appends the rules of "ConvRule.dat", "afil.dat" and "polling.dat", which earlier versions kept in "$PREF$".
/// A wrong header is logged, and so is damage in the last file; damage in the first two throws.
void ImportOldRules(TAutoRules& rules);

} // namespace qx5
