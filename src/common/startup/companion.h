#pragma once

#include "platform/system/process.h"

#include <string>
#include <string_view>

namespace qx5 {

/// The systemd unit that runs the main program as a service.
inline constexpr std::string_view cServiceName = "QX5Serv";

/// Held by the main program, window or service, for as long as it runs on a data root.
inline constexpr std::string_view kMainInstanceLock = "$DATA$\\.qx5.lock";

/// Whether the main program runs on this data root: as a window or as the service, which on the default data root
/// may also be started by systemd at any moment.
bool MainProgramRunning();

/// What the protocol analyser says where no display serves its window, in the language of the texts.
std::string AnalyserNeedsDisplay();

/// How to start one of the programs that lie beside this one, for the same data.
CommandLine CompanionCommand(std::string_view name, const CommandLine& arguments);

} // namespace qx5
