#pragma once

#include "common/settings/setting.h"

namespace qx5 {

/// Seconds after which a partner script is ended, with everything it started.
inline constexpr Setting<int> kEPSTimeout{"Odette|EPS|Timeout", 600};
inline constexpr int kEPSTimeoutMinimum = 10;

} // namespace qx5
