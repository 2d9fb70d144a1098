#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The daily backup, and a backup now.
OptionSheet BackupOptionSheet();
/// The proxy of the program's own HTTP(S) downloads, with a test.
OptionSheet ProxyOptionSheet();
/// The state of the service unit `unit`, with start and stop.
OptionSheet ServiceOptionSheet(std::string unit);
/// The client/server interface for remote client programs: on or off, and its port.
OptionSheet ExternalControlOptionSheet();
/// Where the settings of several own Odette IDs went.
OptionSheet MultimandantOptionSheet();
/// The operator's program that runs for every file received over OFTP.
OptionSheet PostProcessOptionSheet();
/// How received ENGDAT packages and ENGPART sheets are read.
OptionSheet EngDatOptionSheet();

} // namespace qx5
