#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The defaults of every OFTP session, the dial limit, and the own Odette ID.
OptionSheet OftpOptionSheet();

} // namespace qx5
