#pragma once

#include "platform/date_time.h"

namespace qx5 {

/// A file time as DOS packs it: the local date in the high 16 bits, the time in steps of two seconds in the low ones.
/// A time outside the years 1980 to 2107 is 0.
std::int32_t ToDosTime(SystemTime time);
/// None when the bits are no date and time.
std::optional<SystemTime> FromDosTime(std::int32_t packed);

} // namespace qx5
