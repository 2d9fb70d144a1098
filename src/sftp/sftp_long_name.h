#pragma once

#include "platform/date_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx5 {

/// The long listing line of a file, as "ls -l" shows it: clients of SFTP version 3 show it as it stands, and some
/// parse it. `time` is in UTC, `today` the local date; within the last six months the time of day stands in place
/// of the year.
std::string SftpLongName(std::string_view user, std::int64_t size, DateTime time, std::string_view name,
                         DateTime today);

} // namespace qx5
