#pragma once

#include "platform/system/process.h"

#include <string_view>

namespace qx5 {

/// How to start one of the programs that lie beside this one, for the same data.
CommandLine CompanionCommand(std::string_view name, const CommandLine& arguments);

} // namespace qx5
